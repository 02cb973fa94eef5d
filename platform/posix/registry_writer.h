// Writing the native hive's files: a change appended to the log as one
// record (a new log started for a hive that has none), the hive rewritten
// from the tree when the log is folded into it, the log synced.
#pragma once

#include "platform/posix/registry_store.h"
#include "platform/posix/wintypes.h"

namespace kru::registry {

// Stores what a change did: in the log, or by writing the whole hive when
// there is none yet. Callers hold the hive's lock.
LONG Store(FileStore& store, const ChangeRecords& records);
// Syncs what this process appended to the log.
LONG SyncLog(FileStore& file);
// Writes the log into the hive when this process appended to it: the
// hive's lock is taken, the files read again and the hive rewritten from
// the tree, the log removed.
LONG Fold(FileStore& store);

}  // namespace kru::registry
