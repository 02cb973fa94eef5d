#include "tests/support/mutex_holder.h"

#include <sys/wait.h>
#include <unistd.h>

#include "platform/winapi.h"

namespace kru::test {

// A child process: the lock file's owner goes with its process.
bool EndMutexHolderWithoutRelease(const char* name) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        const HANDLE mutex = CreateMutexA(nullptr, /*initialOwner=*/FALSE, name);
        const bool took = mutex != nullptr && WaitForSingleObject(mutex, 5000) == WAIT_OBJECT_0;
        _exit(took ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kru::test
