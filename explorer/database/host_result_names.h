// The result codes the host and consolux know by name: S_OK, S_FALSE and
// the E_ codes, spelled as numbers so both targets name them alike.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/com.h"

namespace kru::host {

// The name of a known code, or null.
const char* ResultName(HRESULT result);
// The code of a name ("E_FAIL"), exact spelling; nullopt for any other text.
std::optional<HRESULT> ResultByName(const std::string& name);
// Every known name, in a fixed order.
std::vector<std::string> ResultNames();

}  // namespace kru::host
