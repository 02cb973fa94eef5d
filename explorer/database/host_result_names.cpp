/*
 * Translates between result codes and their names through one table, searched from the top in both
 * directions.
 */
#include "explorer/database/host_result_names.h"

#include <cstdint>

namespace kru::host {

namespace {

struct KnownResult {
    uint32_t code;
    const char* name;
};
// ResultNames returns this order. Keep codes and names unique, since both lookups stop at the
// first match.
const KnownResult kKnown[] = {
    {0x00000000u, "S_OK"},          {0x00000001u, "S_FALSE"},       {0x80004005u, "E_FAIL"},
    {0x80004003u, "E_POINTER"},     {0x80004002u, "E_NOINTERFACE"}, {0x80070057u, "E_INVALIDARG"},
    {0x8007000Eu, "E_OUTOFMEMORY"}, {0x80004001u, "E_NOTIMPL"},
};

}  // namespace

const char* ResultName(HRESULT result) {
    for (const KnownResult& known : kKnown) {
        // The table holds codes unsigned while a failing HRESULT is negative, so E_FAIL is
        // compared as 0x80004005.
        if (known.code == static_cast<uint32_t>(result)) return known.name;
    }
    return nullptr;
}

std::optional<HRESULT> ResultByName(const std::string& name) {
    for (const KnownResult& known : kKnown) {
        if (name == known.name) return static_cast<HRESULT>(known.code);
    }
    return std::nullopt;
}

std::vector<std::string> ResultNames() {
    std::vector<std::string> names;
    for (const KnownResult& known : kKnown) names.emplace_back(known.name);
    return names;
}

}  // namespace kru::host
