// A BSTR: a 32-bit byte count, the characters, a 16-bit NUL; the pointer
// handed out is to the first character.
#include <cstdlib>
#include <cstring>

#include "platform/posix/ole.h"

namespace {
constexpr size_t kPrefix = sizeof(uint32_t);

uint32_t* PrefixOf(BSTR text) { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(text) - kPrefix); }
}  // namespace

extern "C" {

KRUOLE_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    // The byte count must fit its 32 bits.
    if (length > (0xFFFFFFFFu - kPrefix - sizeof(OLECHAR)) / sizeof(OLECHAR)) return nullptr;
    const size_t bytes = size_t(length) * sizeof(OLECHAR);
    char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (block == nullptr) return nullptr;
    const uint32_t count = uint32_t(bytes);
    std::memcpy(block, &count, kPrefix);
    BSTR result = reinterpret_cast<BSTR>(block + kPrefix);
    if (text != nullptr) {
        std::memcpy(result, text, bytes);
    } else {
        std::memset(result, 0, bytes);
    }
    result[length] = 0;
    return result;
}

KRUOLE_API BSTR SysAllocString(const OLECHAR* text) {
    if (text == nullptr) return nullptr;
    UINT length = 0;
    while (text[length] != 0) ++length;
    return SysAllocStringLen(text, length);
}

KRUOLE_API void SysFreeString(BSTR text) {
    if (text != nullptr) std::free(PrefixOf(text));
}

KRUOLE_API UINT SysStringLen(BSTR text) {
    if (text == nullptr) return 0;
    uint32_t count = 0;
    std::memcpy(&count, PrefixOf(text), kPrefix);
    return count / sizeof(OLECHAR);
}

}  // extern "C"
