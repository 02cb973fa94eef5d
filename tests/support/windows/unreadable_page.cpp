/*
 * Holds one committed page without access rights, so a read or write of it faults, until the
 * destructor releases it.
 */
#include "tests/support/unreadable_page.h"

#include <windows.h>

namespace kru::test {

UnreadablePage::UnreadablePage() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    size_ = info.dwPageSize;
    address_ = VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
}

UnreadablePage::~UnreadablePage() {
    if (address_ != nullptr) VirtualFree(address_, 0, MEM_RELEASE);
}

}  // namespace kru::test
