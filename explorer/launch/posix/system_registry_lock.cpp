#include "explorer/launch/system_registry_lock.h"

namespace kru::launch {

// Each state folder's hive is its own: nothing to share.
SystemRegistryLock::SystemRegistryLock(const FileLock::WaitNote&) {}
SystemRegistryLock::~SystemRegistryLock() { (void)mutex_; /* no mutex natively */ }

}  // namespace kru::launch
