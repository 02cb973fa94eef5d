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
    UniqueKernelHandle mutex = OpenSharedMutex(kSystemRegistryMutex);
    if (!mutex) {
        throw std::runtime_error(std::string("cannot make the mutex ") + kSystemRegistryMutex + ": error " +
                                 std::to_string(GetLastError()));
    }
    DWORD waited = WaitForSingleObject(mutex.get(), 0);
    if (waited == WAIT_TIMEOUT) {
        if (onWait) onWait();
        waited = WaitForSingleObject(mutex.get(), INFINITE);
    }
    // WAIT_ABANDONED: the last holder died holding it; ours now.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        throw std::runtime_error(std::string("cannot take the mutex ") + kSystemRegistryMutex);
    }
    mutex_ = mutex.release();
}

SystemRegistryLock::~SystemRegistryLock() {
    const UniqueKernelHandle mutex(static_cast<HANDLE>(mutex_));
    (void)ReleaseMutex(mutex.get());  // held since construction; nothing to do if it fails
}

}  // namespace kru::launch
