// ThreadLock: a lock between the threads of one process, for the code the
// module and the stand-in drivers share (usable with std::lock_guard). On
// Windows a critical section, which XP has: the posix thread model's
// std::mutex would bring winpthread into the DLL, which needs Vista. Natively
// std::mutex.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <mutex>
#endif

namespace kru::platform {

class ThreadLock {
public:
#ifdef _WIN32
    ThreadLock() { InitializeCriticalSection(&section_); }
    ~ThreadLock() { DeleteCriticalSection(&section_); }
    void lock() { EnterCriticalSection(&section_); }
    void unlock() { LeaveCriticalSection(&section_); }
#else
    ThreadLock() = default;
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
#endif
    ThreadLock(const ThreadLock&) = delete;
    ThreadLock& operator=(const ThreadLock&) = delete;

private:
#ifdef _WIN32
    CRITICAL_SECTION section_;
#else
    std::mutex mutex_;
#endif
};

}  // namespace kru::platform
