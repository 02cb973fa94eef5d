// Linked into test programs that make the module ask for an array larger
// than any memory: such a request fails here at once instead of depending on
// how the machine or a sanitizer's allocator treats a 32 GiB allocation
// (with overcommit it could succeed and then be filled with zeros).
#include <cstddef>
#include <new>

namespace {
constexpr std::size_t kLargestAllocation = std::size_t(1) << 30;
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (size >= kLargestAllocation) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
