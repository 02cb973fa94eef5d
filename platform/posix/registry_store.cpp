#include "platform/posix/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/native_hive.h"
#include "platform/unique_fd.h"
#include "platform/posix/registry_lock.h"
#include "platform/posix/registry_writer.h"

namespace kru::registry {
namespace {

// How often a reader looks again when the hive is folded under it before
// it waits for the hive's lock.
constexpr int kLooksWithoutTheLock = 3;

// The key a document's last record leaves as the one that values alone
// belong to.
void NoteLastKey(const regtext::Document& document, LogState& log) {
    if (document.keys.empty()) return;
    const regtext::Key& last = document.keys.back();
    log.key = last.remove ? std::string() : last.path;
}

// Puts the parsed document in place of the tree, keeping its form and what
// the narrow tree cannot hold, so that the hive is written back so.
bool LoadTree(regtext::Document document, HiveTree& tree, std::string& error) {
    HiveTree fresh;
    ClearTree(fresh);
    fresh.form = document.form;
    fresh.originals = document.originals;
    if (!TreeFromDocument(std::move(document), fresh, error)) return false;
    for (int root = 0; root < kRootCount; ++root) tree.roots[root] = std::move(fresh.roots[root]);
    tree.form = fresh.form;
    tree.originals = std::move(fresh.originals);
    return true;
}

// A lock file in place that is not a regular file makes the registry
// unusable; a missing one is made at the first change.
LONG CheckLockFile(const std::string& lockPath) {
    struct stat info {};
    if (lstat(lockPath.c_str(), &info) != 0) {
        return errno == ENOENT ? ERROR_SUCCESS : Unusable(lockPath, std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode)) return Unusable(lockPath, "it is a symbolic link; not followed");
    return S_ISREG(info.st_mode) ? ERROR_SUCCESS : Unusable(lockPath, "not a regular file");
}

// Reads and parses the hive file at path (info: its stat) into the store; no
// log applied yet.
LONG LoadHive(FileStore& store, const std::string& path, const struct stat& info) {
    ++store.generation;
    if (store.path != path || store.logPath.empty()) {
        store.path = path;
        store.logPath = path + ".log";
        store.lockPath = path + ".lock";
    }
    store.identity = kru::platform::IdentityOf(info);
    store.log = LogState();
    store.state = HiveState::kBad;  // until the file is read whole
    struct stat link {};
    store.linked = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    ClearTree(store.tree);
    // Only a regular file is read: opening a FIFO or a device would block,
    // or read without end. O_NONBLOCK keeps the open itself from blocking.
    // What is wrong is said once; the store remembers the file as bad.
    if (!S_ISREG(info.st_mode)) return Unusable(path, "not a regular file");
    const UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return Unusable(path, std::strerror(errno));
    std::string bytes;
    struct stat opened {};
    const bool read = fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode) && ReadFrom(fd.get(), 0, bytes);
    if (!read) {
        store.state = HiveState::kUnread;  // try again at the next call
        return Unusable(path, "cannot be read");
    }
    // The identity of the file actually read: a rename between stat and
    // open then shows as a change at the next call.
    store.identity = kru::platform::IdentityOf(opened);
    store.hash = hivelog::Hash(bytes);
    store.tokenMine = false;
    // A UTF-16 hive takes no line at its end, nor one that ends inside a
    // continued line (the line would become part of its last value).
    store.appendable = !(bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) &&
                       !regtext::EndsInsideContinuation(bytes);
    regtext::Document document;
    std::string error;
    size_t line = 0;
    if (!regtext::Parse(bytes, document, error, line) || !LoadTree(std::move(document), store.tree, error)) {
        return Unusable(
            path, (line != 0 ? "line " + std::to_string(line) + ": " : std::string()) + "does not parse: " + error);
    }
    // Not remembered as bad: the lock is looked at again at the next call.
    const LONG lock = CheckLockFile(store.lockPath);
    if (lock != ERROR_SUCCESS) {
        store.state = HiveState::kUnread;
        return lock;
    }
    store.state = HiveState::kRead;
    return ERROR_SUCCESS;
}

// What a look at the log found beside applying it.
enum class LogLook {
    kCurrent,     // the tree holds the hive and every whole record of its log
    kLookAtHive,  // no log of this hive: it is current if the hive is still the one read
    kReadAgain,   // the log no longer holds what was applied: read the hive again
};

// What is wrong with the log and on which of its lines, as the check of the
// files finds it reading the log from its start (its lines are not counted
// as it grows); else why alone.
std::string WhereInLog(const FileStore& store, const std::string& why) {
    const std::optional<hivelog::Problem> problem = hivelog::CheckHiveFiles(store.path);
    if (!problem || problem->line == 0) return why;
    return "line " + std::to_string(problem->line) + ": " + problem->what;
}

// Applies the whole records appended to the hive's log since the last look.
LONG CatchUpLog(FileStore& store, Locking locking, LogLook& look) {
    look = LogLook::kCurrent;
    LogState& log = store.log;
    struct stat info;  // filled by the call before any read
    if (lstat(store.logPath.c_str(), &info) != 0) {
        if (errno != ENOENT) return Unusable(store.logPath, std::strerror(errno));
        // Folded by another process (the hive was replaced before the log
        // went), or there is none.
        look = log.applied != 0 ? LogLook::kReadAgain : LogLook::kLookAtHive;
        log = LogState();
        return ERROR_SUCCESS;
    }
    if (S_ISLNK(info.st_mode)) return Unusable(store.logPath, "it is a symbolic link; not followed");
    if (!S_ISREG(info.st_mode)) return Unusable(store.logPath, "not a regular file");
    const kru::platform::FileIdentity identity = kru::platform::IdentityOf(info);
    // A log grows while nobody cuts a half record off its end, so one that
    // looks as it did and had none is as it was; one with a half record is
    // read again, since the next writer cuts it and may write a record of
    // the same length in its place.
    if ((log.seen == LogSeen::kWhole || log.seen == LogSeen::kOld) && identity == log.identity) {
        if (log.seen == LogSeen::kOld) look = LogLook::kLookAtHive;
        return ERROR_SUCCESS;
    }
    if (log.seen != LogSeen::kUnseen &&
        (identity.file != log.identity.file || identity.device != log.identity.device)) {
        if (log.applied != 0) {
            look = LogLook::kReadAgain;
            return ERROR_SUCCESS;
        }
        log = LogState();
    }
    if (info.st_size < log.applied) {
        look = LogLook::kReadAgain;
        return ERROR_SUCCESS;
    }
    std::string bytes;
    struct stat opened {};
    bool read = false;
    {
        const UniqueFd fd(open(store.logPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd) {
            if (errno != ENOENT) return Unusable(store.logPath, std::strerror(errno));
            look = LogLook::kReadAgain;  // removed by a fold since the look
            return ERROR_SUCCESS;
        }
        read = fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode) && ReadFrom(fd.get(), log.applied, bytes);
    }
    if (!read) return Unusable(store.logPath, "cannot be read");
    const kru::platform::FileIdentity openedIdentity = kru::platform::IdentityOf(opened);
    if (log.seen != LogSeen::kUnseen &&
        (openedIdentity.file != log.identity.file || openedIdentity.device != log.identity.device) &&
        log.applied != 0) {
        look = LogLook::kReadAgain;
        return ERROR_SUCCESS;
    }
    hivelog::Scan scan;
    std::string why;
    size_t line = 0;
    if (!hivelog::ScanLog(bytes, size_t(log.applied), store.hash, log.sequence, /*firstLine=*/1, scan, why, line)) {
        store.state = HiveState::kUnread;  // read everything again at the next call
        // Without the lock the read may have met a writer cutting a half
        // record and writing its own (the file read in pieces): looked at
        // again under the lock before it counts as damage.
        if (locking == Locking::kNotHeld) {
            look = LogLook::kReadAgain;
            return ERROR_SUCCESS;
        }
        return Unusable(store.logPath, WhereInLog(store, why));
    }
    // The identity of what was read; a record appended since shows at the
    // next look.
    log.identity = openedIdentity;
    log.identity.size = uint64_t(log.applied) + bytes.size();
    log.seen = scan.halfTail ? LogSeen::kHalfTail : scan.old ? LogSeen::kOld : LogSeen::kWhole;
    if (scan.old) {
        look = LogLook::kLookAtHive;
        return ERROR_SUCCESS;
    }
    if (scan.whole == 0) return ERROR_SUCCESS;
    // A record may hold values alone, of the key of the record before.
    std::string text;
    if (log.applied != 0) {
        text = "REGEDIT4\n";
        if (!log.key.empty()) text += "[" + log.key + "]\n";
    }
    text.append(bytes, 0, scan.whole);
    regtext::Document document;
    if (!regtext::Parse(text, document, why, line)) {
        store.state = HiveState::kUnread;
        return Unusable(store.logPath, WhereInLog(store, "does not parse: " + why));
    }
    NoteLastKey(document, log);
    if (!TreeFromDocument(std::move(document), store.tree, why)) {
        store.state = HiveState::kUnread;
        return Unusable(store.logPath, "does not parse: " + why);
    }
    ++store.generation;
    log.applied += off_t(scan.whole);
    log.sequence = scan.sequence;
    return ERROR_SUCCESS;
}

// One look at the hive and its log. settled false: the hive was being
// folded or replaced under the look; look again.
LONG LookOnce(FileStore& store, const std::string& path, Locking locking, bool& settled) {
    settled = true;
    const bool samePath = store.path == path;
    if (!samePath && store.unfolded) {
        // KRU_REGISTRY names another hive than the one this process changed:
        // that one is done with, and its log goes into it first. A failure
        // is said by Fold; that log stays and is read as it is.
        (void)Fold(store);
        store.unfolded = false;
    }
    struct stat info;  // filled by the call before any read
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return Unusable(path, std::strerror(errno));
        // No hive, no registry: a log without its hive is never applied.
        if (store.state == HiveState::kAbsent && samePath) return ERROR_SUCCESS;
        ClearTree(store.tree);
        ++store.generation;
        store.state = HiveState::kAbsent;
        store.path = path;
        store.logPath = path + ".log";
        store.lockPath = path + ".lock";
        store.linked = false;
        store.hash = 0;
        store.log = LogState();
        return ERROR_SUCCESS;
    }
    const bool sameFile = samePath && (store.state == HiveState::kRead || store.state == HiveState::kBad) &&
                          store.identity == kru::platform::IdentityOf(info);
    if (!sameFile) {
        const LONG status = LoadHive(store, path, info);
        if (status != ERROR_SUCCESS) return status;
    } else if (store.state == HiveState::kBad) {
        return ERROR_BADDB;
    }
    LogLook look = LogLook::kCurrent;
    const LONG status = CatchUpLog(store, locking, look);
    if (status != ERROR_SUCCESS || look == LogLook::kCurrent) return status;
    // The hive is replaced before its log goes: with no log of its own,
    // the hive read is current while it is still the file at path.
    if (look == LogLook::kLookAtHive && stat(path.c_str(), &info) == 0 &&
        store.identity == kru::platform::IdentityOf(info)) {
        return ERROR_SUCCESS;
    }
    store.state = HiveState::kUnread;
    settled = false;
    return ERROR_SUCCESS;
}

}  // namespace

// Reads from offset to the end of the file.
bool ReadFrom(int fd, off_t offset, std::string& bytes) {
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        bytes.append(buffer, size_t(got));
        offset += got;
    }
}

posix::WatchedVariable& HiveVariable() {
    static posix::WatchedVariable variable("KRU_REGISTRY");
    return variable;
}

LONG Unusable(const std::string& path, const std::string& why, LONG status) {
    std::fprintf(stderr, "registry: %s: %s\n", path.c_str(), why.c_str());
    return status;
}

LONG Refresh(FileStore& store, const std::string& path, Locking locking) {
    for (int looks = 0;; ++looks) {
        bool settled = true;
        const LONG status = LookOnce(store, path, locking, settled);
        if (status != ERROR_SUCCESS || settled) return status;
        if (looks + 1 < kLooksWithoutTheLock) continue;
        if (locking == Locking::kHeld) {
            // Under the lock only another program changes the files; it is
            // read as it stands after that many looks.
            if (looks + 1 < 2 * kLooksWithoutTheLock) continue;
            return Unusable(path, "changed at every look, even under the hive's lock");
        }
        // Writers and folders hold the lock: under it the files stand still.
        FileLock lock(path + ".lock");
        if (lock.status() != ERROR_SUCCESS) return lock.status();
        return Refresh(store, path, Locking::kHeld);
    }
}

}  // namespace kru::registry
