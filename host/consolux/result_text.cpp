/*
 * Renders a result code as "S_OK", as a known name with its hex value, or as hex alone when the
 * table lacks it.
 */
#include "host/consolux/result_text.h"

#include <cstdint>
#include <cstdio>

namespace consolux {

namespace {

struct KnownResult {
    uint32_t code;
    const char* name;
};
// Spelled as numbers so both targets name the same codes the same way.
const KnownResult kKnown[] = {
    {0x00000001u, "S_FALSE"},      {0x80004005u, "E_FAIL"},        {0x80004003u, "E_POINTER"},
    {0x80004002u, "E_NOINTERFACE"}, {0x80070057u, "E_INVALIDARG"}, {0x8007000Eu, "E_OUTOFMEMORY"},
    {0x80004001u, "E_NOTIMPL"},
};

}  // namespace

std::string ResultText(HRESULT result) {
    // Failure codes are negative as HRESULT; unsigned, they match the table, so 0x80004005 gives
    // "E_FAIL (0x80004005)".
    const uint32_t code = static_cast<uint32_t>(result);
    if (code == 0) return "S_OK";
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    for (const KnownResult& known : kKnown) {
        if (known.code == code) return std::string(known.name) + " (" + hex + ")";
    }
    return hex;
}

}  // namespace consolux
