// Windows-1252, the ANSI code page of the narrow Windows calls here: byte to
// UTF-16 and back, and the letter-case folding the registry applies to names.
#pragma once

#include <cstdint>

namespace kru::cp1252 {

// 0x80-0x9F; the five bytes the code page leaves undefined map to the C1
// control of the same number, as Windows maps them.
inline constexpr char16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

inline char16_t ToUtf16(uint8_t byte) {
    return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : char16_t(byte);
}

// False when the character has no byte in the code page.
inline bool FromUtf16(char16_t ch, uint8_t& byte) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
        byte = uint8_t(ch);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == ch) {
            byte = uint8_t(0x80 + i);
            return true;
        }
    }
    return false;
}

constexpr uint8_t FoldCase(uint8_t byte) {
    if (byte >= 'a' && byte <= 'z') return uint8_t(byte - 0x20);
    switch (byte) {
    case 0x9A: return 0x8A;  // s caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z caron
    case 0xFF: return 0x9F;  // y diaeresis
    default: break;
    }
    if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) return uint8_t(byte - 0x20);
    return byte;
}

}  // namespace kru::cp1252
