// Named mutexes over lock files beside the registry hive (kernel.h).
//
// Ownership lives in two places: the flock on the handle's own open file
// (released by the kernel when the process ends, however it ends) and the
// file's first byte, '1' while an owner holds it and '0' once it released
// it. A waiter that gets the flock and finds '1' knows the last owner went
// without releasing: the mutex was abandoned.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>

#include "platform/environment.h"
#include "platform/posix/kernel.h"
#include "platform/posix/lock_file.h"

namespace {

struct NamedMutex {
    NamedMutex() = default;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    ~NamedMutex() {
        // Closing the file gives up the flock; an owner byte left at '1'
        // tells the next waiter that this owner never released.
        if (fd >= 0) close(fd);
    }

    int fd = -1;          // -1: a mutex of a registry in memory, granted at once
    unsigned owned = 0;   // how often this handle took it and did not release it
};

std::mutex& HandlesMutex() {
    static std::mutex mutex;
    return mutex;
}
std::unordered_set<NamedMutex*>& Handles() {
    static std::unordered_set<NamedMutex*> handles;
    return handles;
}

NamedMutex* Find(HANDLE handle) {
    std::lock_guard<std::mutex> guard(HandlesMutex());
    auto* mutex = static_cast<NamedMutex*>(handle);
    return Handles().count(mutex) != 0 ? mutex : nullptr;
}

std::string LockFileName(const char* name) {
    std::string safe;
    for (const char* c = name; *c != '\0'; ++c) {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                           *c == '.' || *c == '-' || *c == '_';
        safe += plain ? *c : '_';
    }
    return safe;
}

// Under the flock: reads the owner byte and writes '1'. WAIT_FAILED when the
// byte cannot be written (the lock is then given back).
DWORD TakeOver(int fd) {
    char state = '0';
    const bool abandoned = pread(fd, &state, 1, 0) == 1 && state == '1';
    const char held = '1';
    if (pwrite(fd, &held, 1, 0) != 1) {
        flock(fd, LOCK_UN);
        return WAIT_FAILED;
    }
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

}  // namespace

// Like the Windows call it never throws: a failed allocation is a mutex
// that cannot be made (null).
KRUWIN_API HANDLE CreateMutexA(void* security, BOOL initialOwner, LPCSTR name) {
    if (security != nullptr || name == nullptr || *name == '\0') return nullptr;
    NamedMutex* made = nullptr;
    try {
        auto mutex = std::make_unique<NamedMutex>();
        const std::optional<std::string> hive = kru::platform::GetEnv("KRU_REGISTRY");
        if (hive && !hive->empty()) {
            std::string why;
            mutex->fd = kru::posix::OpenLockFile(*hive + ".mutex." + LockFileName(name), why);
            if (mutex->fd < 0) return nullptr;
        }
        std::lock_guard<std::mutex> guard(HandlesMutex());
        Handles().insert(mutex.get());
        made = mutex.release();
    } catch (...) {
        return nullptr;
    }
    if (initialOwner) WaitForSingleObject(made, INFINITE);
    return made;
}

KRUWIN_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    NamedMutex* mutex = Find(handle);
    if (mutex == nullptr) return WAIT_FAILED;
    if (mutex->owned > 0 || mutex->fd < 0) {
        ++mutex->owned;
        return WAIT_OBJECT_0;
    }
    // A lock file cannot be waited on with a bound: poll it.
    const auto start = std::chrono::steady_clock::now();
    const auto bound = std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (kru::posix::TryLockFile(mutex->fd)) {
            const DWORD result = TakeOver(mutex->fd);
            if (result != WAIT_FAILED) ++mutex->owned;
            return result;
        }
        if (errno != EWOULDBLOCK) return WAIT_FAILED;
        if (milliseconds != INFINITE && std::chrono::steady_clock::now() - start >= bound) return WAIT_TIMEOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

KRUWIN_API BOOL ReleaseMutex(HANDLE handle) {
    NamedMutex* mutex = Find(handle);
    if (mutex == nullptr || mutex->owned == 0) return FALSE;
    if (--mutex->owned == 0 && mutex->fd >= 0) {
        const char released = '0';
        // The byte first: once the flock goes, the next owner reads it.
        const bool written = pwrite(mutex->fd, &released, 1, 0) == 1;
        flock(mutex->fd, LOCK_UN);
        if (!written) return FALSE;
    }
    return TRUE;
}

KRUWIN_API BOOL CloseHandle(HANDLE handle) {
    NamedMutex* mutex = nullptr;
    {
        std::lock_guard<std::mutex> guard(HandlesMutex());
        mutex = static_cast<NamedMutex*>(handle);
        if (Handles().erase(mutex) == 0) return FALSE;
    }
    delete mutex;
    return TRUE;
}
