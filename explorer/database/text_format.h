// Text forms the host uses in its call record, error descriptions and
// document: GUIDs as "{8C6D7764-AF4F-11D3-8C20-0050049FD5A6}", tags and
// result codes as "0x5AC0000E", host texts (UTF-16) as UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/com.h"

namespace kru::host {

std::string FormatGuid(REFGUID guid);
// Accepts the braced form only, either letter case; nullopt otherwise.
std::optional<GUID> ParseGuid(const std::string& text);

std::string FormatHex(uint32_t value);  // "0x0000002A"

// An unpaired surrogate becomes U+FFFD; IsValidUtf16 tells whether that
// would happen.
std::string Utf16ToUtf8(const std::u16string& text);
bool IsValidUtf16(const std::u16string& text);
// nullopt for text that is not valid UTF-8.
std::optional<std::u16string> Utf8ToUtf16(const std::string& text);

// Host texts as the interfaces carry them (WCHAR is 16 bits on both targets).
inline const char16_t* AsUtf16(LPCWSTR text) { return reinterpret_cast<const char16_t*>(text); }
inline LPOLESTR AsOleText(const std::u16string& text) {
    return reinterpret_cast<LPOLESTR>(const_cast<char16_t*>(text.c_str()));
}

}  // namespace kru::host
