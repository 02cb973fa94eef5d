#include "platform/posix/registry_hive.h"

#include <chrono>
#include <optional>
#include <string>

#include "platform/posix/registry_lock.h"
#include "platform/posix/registry_writer.h"

namespace kru::registry {
namespace {

// How long appended changes may wait for a sync: as long as the page cache
// holds them they survive the writer being killed; a sync guards against a
// lost machine.
constexpr std::chrono::milliseconds kSyncDelay(1000);

HiveStore& MemoryStore() {
    static HiveStore store;
    return store;
}

}  // namespace

std::mutex& HiveMutex() {
    static std::mutex mutex;
    return mutex;
}

namespace {

// The file store. A process that changed the registry folds the log into
// the hive when it ends, so that the hive file is the whole registry while
// no process uses it. (A process killed before leaves its log, which the
// next process reads, and folds once it changed something itself.)
struct FoldedAtExit {
    FileStore store;
    ~FoldedAtExit() {
        // HiveMutex was made before the store, so it is still there; a thread
        // left in a call holds it, and the log then stays as it is.
        std::unique_lock<std::mutex> guard(HiveMutex(), std::try_to_lock);
        if (!guard.owns_lock()) return;
        if (Fold(store) != ERROR_SUCCESS) (void)SyncLog(store);  // the log stays, synced; said by Fold
    }
};

FileStore& TheFileStore() {
    static FoldedAtExit file;
    return file.store;
}

}  // namespace

LONG AcquireForRead(HiveStore** store) {
    const std::optional<std::string>& path = HiveVariable().Get();
    if (!path || path->empty()) {
        HiveStore& memory = MemoryStore();
        if (memory.tree.roots[0].name.empty()) ClearTree(memory.tree);
        *store = &memory;
        return ERROR_SUCCESS;
    }
    LONG status = CheckLockWait();
    if (status != ERROR_SUCCESS) return status;
    FileStore& file = TheFileStore();
    status = Refresh(file, *path, Locking::kNotHeld);
    if (status != ERROR_SUCCESS) return status;
    *store = &file;
    return ERROR_SUCCESS;
}

namespace {

// Records of earlier changes whose path and value list are used again.
ChangeRecords& SpareRecords() {
    static ChangeRecords spare;
    return spare;
}

// Keeps a few small records of the last change for the next ones.
void KeepForReuse(ChangeRecords& records) {
    constexpr size_t kKeptRecords = 4;
    constexpr size_t kKeptPath = 1024;
    constexpr size_t kKeptValues = 16;
    ChangeRecords& spare = SpareRecords();
    for (regtext::Key& record : records) {
        if (spare.size() >= kKeptRecords) break;
        if (record.path.capacity() > kKeptPath || record.values.capacity() > kKeptValues) continue;
        spare.push_back(std::move(record));
    }
    records.clear();
}

}  // namespace

regtext::Key& AddRecord(ChangeRecords& records) {
    ChangeRecords& spare = SpareRecords();
    if (spare.empty()) {
        records.emplace_back();
    } else {
        records.push_back(std::move(spare.back()));
        spare.pop_back();
    }
    regtext::Key& record = records.back();
    record.path.clear();
    record.values.clear();
    record.remove = false;
    return record;
}

LONG ApplyChangeThrough(ChangeFunction change, void* context) {
    // Stays as it is for the call: nothing below reads the variable again.
    const std::optional<std::string>& path = HiveVariable().Get();
    // One list of records kept for every change (callers hold HiveMutex),
    // so that a change allocates no list of its own.
    static ChangeRecords kept;
    KeepForReuse(kept);
    ChangeRecords& records = kept;
    if (!path || path->empty()) {
        HiveStore* memory = nullptr;
        AcquireForRead(&memory);
        return change(context, *memory, records);
    }
    // The lock's path, made again only when the hive's changes: compared
    // only when the variable was looked up again.
    static std::string lockedHive;
    static std::string lockPath;
    static size_t lockedLooks = 0;
    const size_t looks = HiveVariable().looks();
    if (lockPath.empty() || (looks != lockedLooks && lockedHive != *path)) {
        lockedHive = *path;
        lockPath = *path + ".lock";
    }
    lockedLooks = looks;
    LONG status = CheckLockWait();
    if (status != ERROR_SUCCESS) return status;
    FileLock lock(lockPath);
    if (lock.status() != ERROR_SUCCESS) return lock.status();
    FileStore& file = TheFileStore();
    status = Refresh(file, *path, Locking::kHeld);
    if (status != ERROR_SUCCESS) return status;
    status = change(context, file, records);
    if (records.empty()) return status;
    const LONG stored = Store(file, records);
    if (stored != ERROR_SUCCESS) {
        // The tree now holds a change the files lack; read them again at
        // the next call.
        file.state = HiveState::kUnread;
        return stored;
    }
    return status;
}

LONG SyncChanges() {
    FileStore& file = TheFileStore();
    if (!file.unsynced || std::chrono::steady_clock::now() - file.unsyncedSince < kSyncDelay) return ERROR_SUCCESS;
    return SyncLog(file);
}

}  // namespace kru::registry
