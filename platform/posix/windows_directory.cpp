/*
 * Answers GetWindowsDirectoryA from KRU_WINDIR, or from the current directory when that is unset
 * or empty.
 */
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/posix/kernel.h"

extern "C" KRUWIN_API UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    std::optional<std::string> folder = kru::platform::GetEnv("KRU_WINDIR");
    if (!folder || folder->empty()) {
        char* current = getcwd(nullptr, 0);
        if (current == nullptr) return 0;
        folder = std::string(current);
        free(current);
    }
    const size_t length = folder->size();
    if (length + 1 > 0xFFFFFFFFu) return 0;
    // Too small a buffer yields the size with the zero, a filled one the length without it: "/win"
    // gives 5, then 4.
    if (buffer == nullptr || size < length + 1) return UINT(length + 1);
    std::memcpy(buffer, folder->c_str(), length + 1);
    return UINT(length);
}
