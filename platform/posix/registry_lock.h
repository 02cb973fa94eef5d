// The hive's lock: an exclusive flock on "<hive>.lock", held across the
// re-read, the change and the write of every change, waited for at most
// KRU_REGISTRY_LOCK_WAIT_MS (10 seconds unless set).
#pragma once

#include <string>

#include "platform/posix/wintypes.h"

namespace kru::registry {

class FileLock {
public:
    explicit FileLock(const std::string& lockPath);
    ~FileLock() { Close(); }  // closing releases the lock
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // ERROR_SUCCESS when the lock is held.
    LONG status() const { return status_; }

private:
    void Close();

    int fd_ = -1;
    LONG status_ = ERROR_SUCCESS;
};

}  // namespace kru::registry
