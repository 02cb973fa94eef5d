#include "boards/board_map_lock.h"

#include "platform/winapi.h"

namespace {

// Everyone may wait on the mutex and release it (SYNCHRONIZE and
// MUTEX_MODIFY_STATE); no one but its maker may change its security.
const char kEveryUserMayWait[] = "D:(A;;0x00100001;;;WD)";
const DWORD kWaitAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// The mutex another process made, or a new one that every user may open. A
// maker's mutex is opened for waiting only, as another user's has to be.
HANDLE OpenOrMakeMutex(const char* name) {
    if (HANDLE opened = OpenMutexA(kWaitAccess, /*inheritHandle=*/FALSE, name)) return opened;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kEveryUserMayWait, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return nullptr;
    }
    const UniqueLocalMemory owner(descriptor);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    if (HANDLE made = CreateMutexA(&attributes, /*initialOwner=*/FALSE, name)) return made;
    // Made by another process between the two calls.
    return OpenMutexA(kWaitAccess, /*inheritHandle=*/FALSE, name);
}

}  // namespace

// In the global namespace, so that every session of the machine shares it.
const char BoardMapLock::kName[] = "Global\\PIXO KORU board map";

BoardMapLock::BoardMapLock(uint32_t waitMilliseconds) : mutex_(OpenOrMakeMutex(kName)) {
    if (mutex_) {
        const DWORD waited = WaitForSingleObject(mutex_.get(), waitMilliseconds);
        // Abandoned: the holder died; what it left is what this pass mends.
        held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    if (!held_) OutputDebugStringA(kWithoutLockLine);
}

BoardMapLock::~BoardMapLock() {
    // A release that fails leaves the mutex abandoned once the handle goes:
    // the next waiter takes it over.
    if (held_) (void)ReleaseMutex(mutex_.get());
}
