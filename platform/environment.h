// The process environment, as every library of the process sees it.
//
// On Windows this is the process block (GetEnvironmentVariableA), not a C
// runtime's copy, so that a value a test sets is the value a driver DLL
// reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kru::platform {

std::optional<std::string> GetEnv(const char* name);
// Sets or, with nullopt, removes the variable; false when that fails.
bool SetEnv(const char* name, const std::optional<std::string>& value);

// A variable's value read as a whole decimal number from 0 to max (digits
// only, no sign, no blanks). nullopt when it is not one; why is then the
// line "NAME=text: not a whole number from 0 to max" that names the
// variable. The one reading of the numbers the KRU_* variables hold.
std::optional<uint64_t> ParseBoundedNumber(const char* name, const std::string& text, uint64_t max, std::string& why);

}  // namespace kru::platform
