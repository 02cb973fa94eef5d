// The system registry's lock on Windows: a named mutex, which under Wine is
// one per prefix.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "explorer/launch/shared_mutex.h"
#include "explorer/launch/system_registry_lock.h"

namespace kru::launch {

namespace {

// The mutex every host of one registry (one Wine prefix) takes around what
// it does to the registry and the Windows folder.
const char kSystemRegistryMutex[] = "Global\\KORU consolux system registry";

}  // namespace

SystemRegistryLock::SystemRegistryLock(const FileLock::WaitNote& onWait) {
    // Every user of the machine shares its HKEY_LOCAL_MACHINE: every user
    // may wait on the mutex.
    const HANDLE mutex = OpenSharedMutex(kSystemRegistryMutex).release();
    if (mutex == nullptr) {
        throw std::runtime_error(std::string("cannot make the mutex ") + kSystemRegistryMutex + ": error " +
                                 std::to_string(GetLastError()));
    }
    DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_TIMEOUT) {
        if (onWait) onWait();
        waited = WaitForSingleObject(mutex, INFINITE);
    }
    // WAIT_ABANDONED: the last holder died holding it; ours now.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        throw std::runtime_error(std::string("cannot take the mutex ") + kSystemRegistryMutex);
    }
    mutex_ = mutex;
}

SystemRegistryLock::~SystemRegistryLock() {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
}

}  // namespace kru::launch
