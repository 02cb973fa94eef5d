/*
 * Holds one page of memory that faults on any access, with address_ null when the allocation
 * failed.
 */
#include "platform/unreadable_page.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

UnreadablePage::UnreadablePage() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    size_ = info.dwPageSize;
    address_ = VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
#else
    size_ = size_t(sysconf(_SC_PAGESIZE));
    void* page = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not null; converting it lets the destructor use one
    // test.
    address_ = page == MAP_FAILED ? nullptr : page;
#endif
}

UnreadablePage::~UnreadablePage() {
    if (address_ == nullptr) return;
#ifdef _WIN32
    VirtualFree(address_, 0, MEM_RELEASE);
#else
    munmap(address_, size_);
#endif
}
