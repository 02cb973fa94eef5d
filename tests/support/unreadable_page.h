// UnreadablePage: one page of address space that may not be read, for
// testing readability checks. Released at destruction; address() is null
// when the page could not be reserved.
#pragma once

#include <cstddef>

namespace kru::test {

class UnreadablePage {
public:
    UnreadablePage();
    ~UnreadablePage();
    UnreadablePage(const UnreadablePage&) = delete;
    UnreadablePage& operator=(const UnreadablePage&) = delete;

    // The first byte of the page, and the page size.
    const void* address() const { return address_; }
    size_t size() const { return size_; }

private:
    void* address_ = nullptr;
    size_t size_ = 0;
};

}  // namespace kru::test
