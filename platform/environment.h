// The process environment, as every library of the process sees it.
//
// On Windows this is the process block (GetEnvironmentVariableA), not a C
// runtime's copy, so that a value a test sets is the value a driver DLL
// reads.
#pragma once

#include <optional>
#include <string>

namespace kru::platform {

std::optional<std::string> GetEnv(const char* name);
// Sets or, with nullopt, removes the variable; false when that fails.
bool SetEnv(const char* name, const std::optional<std::string>& value);

}  // namespace kru::platform
