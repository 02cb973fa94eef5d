// The registry tree behind the native registry calls, and where it lives:
// the hive file named by KRU_REGISTRY, or a tree in memory for the process
// when the variable is unset.
//
// Every call runs under one process-wide mutex (HiveMutex). Reads use the
// parsed tree cached since the files last changed. A change is applied under
// an exclusive flock on "<hive>.lock" held across re-read, change and write,
// so two processes writing one hive lose nothing, and it is stored as one
// short record appended to the log "<hive>.log" (registry-editor text, each
// record a key line, its values and a blank line), which another process
// sees at its next call and which survives the writer being killed. The log
// is synced to disk when a key is closed a second or more after the oldest
// change not yet synced, and when the process ends. When the log grows past the hive,
// the hive is rewritten from the tree (new file, sync, rename) and the log
// removed.
//
// The log belongs to one hive: the hive ends in a comment line
// "; log <token>" and the log begins with the same line, so a hive that
// another program replaced or rewrote is never read with a log that was not
// made for it; the first change after that appends a new token line to the
// hive (or, for a UTF-16 hive, rewrites it).
// A hive or a log that does not parse yields ERROR_BADDB and is never written.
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

// Runs change on the current store under the hive's file lock and stores
// the records it adds. change returns a Win32 code; on failure nothing is
// stored. A change that frees nodes bumps store.generation.
// Callers hold HiveMutex().
// A new record at the end of records, empty, made from the buffers of an
// earlier change's record where one is kept. Callers hold HiveMutex().
regtext::Key& AddRecord(ChangeRecords& records);

// The change is called through a plain function pointer and its context, so
// that a change capturing its caller's state costs no allocation.
using ChangeFunction = LONG (*)(void* context, HiveStore& store, ChangeRecords& records);
LONG ApplyChangeThrough(ChangeFunction change, void* context);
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
