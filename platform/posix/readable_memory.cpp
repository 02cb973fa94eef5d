#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <cstdint>

#include "platform/posix/kernel.h"
#include "platform/unique_fd.h"

namespace {

// Reads the byte at address through the kernel, which reports an unmapped
// or unreadable page as EFAULT instead of raising a signal. A pipe serves
// where reading our own memory through the process call is not allowed.
bool ByteReadable(uintptr_t address, bool& useProcessCall) {
    char byte = 0;
    if (useProcessCall) {
        iovec local{&byte, 1};
        iovec remote{reinterpret_cast<void*>(address), 1};
        const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (got == 1) return true;
        if (errno == EFAULT) return false;
        useProcessCall = false;
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    const UniqueFd reader(fds[0]), writer(fds[1]);
    return write(writer.get(), reinterpret_cast<const void*>(address), 1) == 1;
}

}  // namespace

extern "C" KRUWIN_API BOOL IsBadReadPtr(const void* pointer, UINT_PTR size) {
    if (size == 0) return FALSE;
    if (pointer == nullptr) return TRUE;
    const uintptr_t start = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t last = start + (size - 1);
    if (last < start) return TRUE;  // wraps around the address space
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    static std::atomic<bool> processCallWorks{true};
    bool useProcessCall = processCallWorks.load(std::memory_order_relaxed);
    // One byte per page decides for the whole page.
    for (uintptr_t address = start;; address = (address & ~(page - 1)) + page) {
        const bool readable = ByteReadable(address, useProcessCall);
        if (!useProcessCall) processCallWorks.store(false, std::memory_order_relaxed);
        if (!readable) return TRUE;
        if ((address & ~(page - 1)) == (last & ~(page - 1))) break;
    }
    return FALSE;
}
