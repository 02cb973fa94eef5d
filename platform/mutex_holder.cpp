/*
 * Takes the named mutex in a thread, or off Windows a forked child, that ends still owning it;
 * true when taken within five seconds.
 */
#include "platform/mutex_holder.h"

#include "platform/winapi.h"

#ifdef _WIN32
#include <thread>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

bool KruEndMutexHolderWithoutRelease(const char* name) {
#ifdef _WIN32
    bool took = false;
    std::thread holder([&] {
        const HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
        took = mutex != nullptr && WaitForSingleObject(mutex, 5000) == WAIT_OBJECT_0;
        // Closing the handle does not release ownership; the thread's end abandons the mutex.
        if (mutex != nullptr) CloseHandle(mutex);
    });
    holder.join();
    return took;
#else
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        const HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
        const bool took = mutex != nullptr && WaitForSingleObject(mutex, 5000) == WAIT_OBJECT_0;
        // _exit skips the exit handlers and stdio flushing inherited from the parent.
        _exit(took ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}
