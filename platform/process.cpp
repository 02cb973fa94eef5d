/*
 * Reads the caller's own process id and probes another id without affecting its process, by handle
 * or by signal.
 */
#include "platform/process.h"

#ifdef _WIN32
#include "platform/winapi.h"
#else
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#endif

namespace kru::platform {

unsigned long CurrentProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

bool ProcessIsGone(unsigned long id) {
#ifdef _WIN32
    const UniqueKernelHandle process(OpenProcess(SYNCHRONIZE, /*bInheritHandle=*/FALSE, static_cast<DWORD>(id)));
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    // A process handle is signaled once the process has ended; timeout 0 polls without waiting.
    return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
#else
    // 0 and ids past pid_t's range would ask about process groups.
    if (id == 0 || id > static_cast<unsigned long>(INT_MAX)) return false;
    // Signal 0 delivers nothing; EPERM means the process exists, so only ESRCH counts.
    return kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH;
#endif
}

}  // namespace kru::platform
