/*
 * Reserves one anonymous page with PROT_NONE, so that reading it faults, and unmaps it at
 * destruction.
 */
#include "tests/support/unreadable_page.h"

#include <sys/mman.h>
#include <unistd.h>

namespace kru::test {

UnreadablePage::UnreadablePage() {
    size_ = size_t(sysconf(_SC_PAGESIZE));
    void* page = mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not null.
    address_ = page == MAP_FAILED ? nullptr : page;
}

UnreadablePage::~UnreadablePage() {
    if (address_ != nullptr) munmap(address_, size_);
}

}  // namespace kru::test
