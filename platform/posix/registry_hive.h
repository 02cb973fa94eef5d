// The registry behind the native registry calls, and where it lives: the
// hive file named by KRU_REGISTRY, or a tree in memory for the process when
// the variable is unset. The tree is registry_tree.h, the files
// registry_store.h, the hive's lock registry_lock.h; this is the changes.
//
// Every call runs under one process-wide mutex (HiveMutex). Reads use the
// parsed tree cached since the files last changed. A change is applied under
// an exclusive flock on "<hive>.lock" held across re-read, change and write,
// so two processes writing one hive lose nothing, and it is stored as one
// record appended to the log "<hive>.log" (platform/native_hive.h: each
// record framed by its sequence, length and hash), which another process
// sees at its next call and which survives the writer being killed. The log
// is synced to disk when a key is closed a second or more after the oldest
// change not yet synced. When the log grows past twice the hive, and when a
// process that changed the hive ends, the hive is rewritten from the tree
// (new file, sync, rename) and the log removed: while no process uses the
// registry, the hive file is the whole of it.
//
// The log belongs to one hive: its header names the hash of the hive's
// bytes, and a hive this registry writes or starts a log for ends in a
// token line of its own ("; log <token>"), so a hive that another program
// replaced or edited (even back to the same seed) is never read with a log
// that was not made for it. A hive, log or lock that cannot be used yields
// ERROR_BADDB and is never written.
#pragma once

#include <mutex>
#include <type_traits>

#include "platform/posix/registry_store.h"
#include "platform/posix/registry_tree.h"

namespace kru::registry {

// Finds the store for this call (reading the hive and its log again if they
// changed). On success *store is valid until the mutex is released.
// Callers hold HiveMutex().
LONG AcquireForRead(HiveStore** store);

// A new record at the end of records, empty, made from the buffers of an
// earlier change's record where one is kept. Callers hold HiveMutex().
regtext::Key& AddRecord(ChangeRecords& records);

// The change is called through a plain function pointer and its context, so
// that a change capturing its caller's state costs no allocation.
using ChangeFunction = LONG (*)(void* context, HiveStore& store, ChangeRecords& records);
LONG ApplyChangeThrough(ChangeFunction change, void* context);

// Runs change on the current store under the hive's file lock and stores
// the records it adds. change returns a Win32 code; on failure nothing is
// stored. A change that frees nodes bumps store.generation.
// Callers hold HiveMutex().
template <class Change>
LONG ApplyChange(Change&& change) {
    using Callable = std::remove_reference_t<Change>;
    return ApplyChangeThrough(
        [](void* context, HiveStore& store, ChangeRecords& records) -> LONG {
            return (*static_cast<Callable*>(context))(store, records);
        },
        const_cast<void*>(static_cast<const void*>(&change)));
}

// Syncs what this process appended to the log once the oldest unsynced
// change is a second old (and at the process's end); ERROR_WRITE_FAULT when
// that fails (it is tried again at the next call). Callers hold HiveMutex().
LONG SyncChanges();

std::mutex& HiveMutex();

}  // namespace kru::registry
