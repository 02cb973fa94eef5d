// The hive's lock: an exclusive flock on "<hive>.lock", held across the
// re-read, the change and the write of every change, waited for at most
// KRU_REGISTRY_LOCK_WAIT_MS (10 seconds unless set).
#pragma once

#include <string>

#include "platform/posix/wintypes.h"
#include "platform/unique_fd.h"

namespace kru::registry {

// Reads KRU_REGISTRY_LOCK_WAIT_MS again when it changed: ERROR_SUCCESS when
// it is unset or a whole number of milliseconds up to an hour, else
// ERROR_INVALID_PARAMETER after a line on standard error that names it.
// Every call of the file registry looks first, so a refused value stops
// the registry rather than giving up on a lock at once.
LONG CheckLockWait();

// Taking the lock: a lock file that is not a regular file, or that cannot
// be made, leaves the registry unusable (ERROR_BADDB); one held by another
// process past the wait gives ERROR_LOCK_FAILED.

class FileLock {
public:
    explicit FileLock(const std::string& lockPath);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // ERROR_SUCCESS when the lock is held.
    LONG status() const { return status_; }

private:
    UniqueFd fd_;  // closing it releases the lock
    LONG status_ = ERROR_SUCCESS;
};

}  // namespace kru::registry
