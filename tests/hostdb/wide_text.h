// Wide texts written once for both targets: WCHAR is char16_t on native and
// wchar_t on Windows, so tests spell their texts as UTF-16 literals and widen
// them here.
#pragma once

#include "hostdb/kru_exception.h"

namespace kru::test {

inline KruWString W(const char16_t* text) {
    KruWString wide;
    for (; *text != 0; ++text) wide.push_back(static_cast<WCHAR>(*text));
    return wide;
}

}  // namespace kru::test
