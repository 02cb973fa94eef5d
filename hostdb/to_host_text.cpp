#include "hostdb/to_host_text.h"

#include <climits>
#include <cstring>
#include <vector>

#include "platform/winapi.h"

KruWString ToHostText(const std::string& narrow) {
    // The host sees the text up to its first NUL, as a C string would give it.
    const size_t bytes = std::strlen(narrow.c_str());
    if (bytes >= static_cast<size_t>(INT_MAX)) return KruWString();
    // The ANSI code page maps each byte to at most one UTF-16 unit.
    std::vector<WCHAR> wide(bytes + 1);
    wide[0] = 0;
    const int written = MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    if (written <= 0) return KruWString();
    wide.back() = 0;
    return KruWString(wide.data());
}
