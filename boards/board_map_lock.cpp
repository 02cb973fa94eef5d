#include "boards/board_map_lock.h"

#include "platform/winapi.h"

// In the global namespace, so that every session of the machine shares it.
const char BoardMapLock::kName[] = "Global\\PIXO KORU board map";

BoardMapLock::BoardMapLock(uint32_t waitMilliseconds) : mutex_(CreateMutexA(nullptr, FALSE, kName)) {
    if (mutex_) {
        const DWORD waited = WaitForSingleObject(mutex_.get(), waitMilliseconds);
        // Abandoned: the holder died; what it left is what this pass mends.
        held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    if (!held_) OutputDebugStringA("PIXO KORU: Going on without the board map lock.\n");
}

BoardMapLock::~BoardMapLock() {
    if (held_) ReleaseMutex(mutex_.get());
}
