// The hive file named by KRU_REGISTRY and the log of changes beside it as
// a process holds them, and reading them into its tree (writing them is
// registry_writer.h).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/posix/environment_watch.h"
#include "platform/posix/registry_tree.h"
#include "platform/posix/wintypes.h"

namespace kru::registry {

// What a change did, as registry-editor records: a key line (created with
// its parents, or "[-path]" deleted) with the values it set or ("name"=-)
// deleted. No record: nothing changed.
using ChangeRecords = std::vector<regtext::Key>;

// What the last look at the log found.
enum class LogSeen {
    kUnseen,    // not looked at since the hive was read, or not there
    kWhole,     // this hive's, its whole records and nothing after them
    kHalfTail,  // a half record (or half header) follows what was read: read again at every look
    kOld,       // made for another hive, or not begun: never applied
};

// How much of the log the tree holds.
struct LogState {
    LogSeen seen = LogSeen::kUnseen;
    kru::platform::FileIdentity identity;  // as last looked at, unless kUnseen
    off_t applied = 0;                     // bytes applied, its header included; 0: none of this hive's
    uint64_t sequence = 0;                 // of the last record applied
    // The key of the last record applied, which a record of values alone
    // belongs to; empty after a deleted key.
    std::string key;
};

// What the store holds of the hive file at path.
enum class HiveState {
    kUnread,  // nothing yet, or to be read again at the next call
    kAbsent,  // no file at path: the tree is empty
    kBad,     // the file could not be used (what is wrong was said once): ERROR_BADDB until it changes
    kRead,    // the tree holds the file
};

// The hive file as last seen. hash: of the hive's bytes, which names the
// log made for it.
struct FileStore : HiveStore {
    HiveState state = HiveState::kUnread;
    std::string path;
    std::string logPath;  // made with path, so that a sync allocates nothing
    std::string lockPath;
    bool linked = false;      // the hive is a symbolic link: read through it, never written
    bool appendable = false;  // 8-bit text that takes a line at its end (not inside a continued line)
    // The hive ends in a token line this process wrote, which no other
    // hive's bytes hold: a log may be started for it.
    bool tokenMine = false;
    kru::platform::FileIdentity identity;
    uint64_t hash = 0;
    LogState log;
    bool unsynced = false;    // appended to the log since the last sync
    bool logRenamed = false;  // a new log was renamed in since the last sync
    // This process appended to the log since the hive was last written.
    bool unfolded = false;
    std::chrono::steady_clock::time_point unsyncedSince;
};

// Whether the caller holds the hive's lock.
enum class Locking { kNotHeld, kHeld };

// KRU_REGISTRY: the hive's path; unset or empty, the registry is in memory.
posix::WatchedVariable& HiveVariable();

// Brings the file store up to date with the hive at path and its log. A
// reader that meets the hive being folded (the log gone or another hive's
// under it) looks again, and then again under the hive's lock, so that it
// never sees an error or an older registry because of it.
LONG Refresh(FileStore& store, const std::string& path, Locking locking);
// Reads from offset to the end of the file.
bool ReadFrom(int fd, off_t offset, std::string& bytes);

// One line on standard error naming the file and what is wrong with it:
// the registry calls themselves can only return a code.
LONG Unusable(const std::string& path, const std::string& why, LONG status = ERROR_BADDB);

}  // namespace kru::registry
