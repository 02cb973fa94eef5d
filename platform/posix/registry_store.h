// The hive file named by KRU_REGISTRY and the log of changes beside it:
// reading them into a tree, storing a change, folding the log into the hive.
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

// How much of the log the tree holds.
struct LogState {
    dev_t device = 0;
    ino_t inode = 0;     // 0: no log seen
    off_t applied = 0;   // bytes applied, its header included; 0: no header of this hive's yet
    off_t seenSize = 0;  // the log's size when last looked at
    bool foreign = false;  // made for another hive: never applied
    // The key of the last record applied, which a record of values alone
    // belongs to; empty after a deleted key.
    std::string key;
};


// is empty; bad: the file did not parse. token: the hive's log token, empty
// when the hive has none (no log applies to it).
struct FileStore : HiveStore {
    bool loaded = false;
    std::string path;
    std::string logPath;  // made with path, so that a sync allocates nothing
    bool exists = false;
    bool bad = false;
    kru::platform::FileIdentity identity;
    std::string token;
    bool appendable = false;  // a token line may be appended to the hive
    LogState log;
    bool unsynced = false;  // appended to the log since the last sync
    std::chrono::steady_clock::time_point unsyncedSince;
};

// The one file store of the process, whose last changes are synced when the
// process ends.
FileStore& TheFileStore();
// KRU_REGISTRY: the hive's path; unset or empty, the registry is in memory.
posix::WatchedVariable& HiveVariable();

// Brings the file store up to date with the hive at path and its log.
LONG Refresh(FileStore& store, const std::string& path);
// Stores what a change did: in the log, or by writing the whole hive when
// there is none yet. Callers hold the hive's lock.
LONG Store(FileStore& store, const ChangeRecords& records);
// Syncs what this process appended to the log.
LONG SyncLog(FileStore& file);

// One line on standard error naming the file and what is wrong with it:
// the registry calls themselves can only return a code.
LONG Unusable(const std::string& path, const std::string& why, LONG status = ERROR_BADDB);

}  // namespace kru::registry
