// Names compared as Windows compares file, section and key names of the
// 8-bit code page's ASCII part: 'A' to 'Z' equal to 'a' to 'z', every other
// byte only to itself.
#pragma once

#include <string_view>

namespace kru::platform {

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace kru::platform
