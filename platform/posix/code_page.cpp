/*
 * Widens Windows-1252 text to UTF-16, one unit for each byte, so the size needed is known before
 * anything is converted.
 */
#include <cstring>

#include "platform/cp1252.h"
#include "platform/posix/kernel.h"

extern "C" KRUWIN_API int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR source, int sourceBytes, LPWSTR dest,
                                              int destChars) {
    if (codePage != CP_ACP) return 0;
    if (source == nullptr || sourceBytes == 0 || sourceBytes < -1 || destChars < 0) return 0;
    if (dest == nullptr && destChars != 0) return 0;
    // -1: the text and its terminator.
    const size_t count = sourceBytes == -1 ? std::strlen(source) + 1 : size_t(sourceBytes);
    if (count > size_t(0x7FFFFFFF)) return 0;
    // A size query: "abc" with -1 gives 4, the terminator included.
    if (destChars == 0) return int(count);
    // A short buffer is refused untouched, not filled in part.
    if (count > size_t(destChars)) return 0;
    for (size_t i = 0; i < count; ++i) dest[i] = kru::cp1252::ToUtf16(uint8_t(source[i]));
    return int(count);
}
