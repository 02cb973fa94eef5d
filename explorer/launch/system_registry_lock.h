// SystemRegistryLock: one host process at a time where the registry is the
// system's (Windows, a Wine prefix), so that what one host loads into the
// registry and the Windows folder is never another's.
#pragma once

#include "explorer/launch/file_lock.h"

namespace kru::launch {

// Held from construction to destruction wherever the registry is the
// system's, which every process of the machine (of the Wine prefix) shares:
// a named mutex there, waited for without bound; natively,
// where each state folder's hive is its own, it is nothing. A holder that
// died without releasing it is taken over. Throws std::runtime_error when the
// mutex cannot be made.
class SystemRegistryLock {
public:
    explicit SystemRegistryLock(const FileLock::WaitNote& onWait = FileLock::WaitNote());
    ~SystemRegistryLock();
    SystemRegistryLock(const SystemRegistryLock&) = delete;
    SystemRegistryLock& operator=(const SystemRegistryLock&) = delete;

private:
    void* mutex_ = nullptr;  // the mutex's handle on Windows
};

}  // namespace kru::launch
