/*
 * Tests for zero first, so that success stands without its number, then sets the looked-up name
 * before the hexadecimal code or returns the code alone.
 */
#include "explorer/consolux/result_text.h"

#include <cstdint>
#include <cstdio>

#include "explorer/database/host_result_names.h"

namespace kru::consolux {

std::string ResultText(HRESULT result) {
    const uint32_t code = static_cast<uint32_t>(result);
    if (code == 0) return "S_OK";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    if (const char* name = kru::host::ResultName(result)) return std::string(name) + " (" + hex + ")";
    return hex;
}

}  // namespace kru::consolux
