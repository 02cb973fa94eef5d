// The folder the running program was started from, so that a tool finds
// what its build placed beside it.
#pragma once

#include <string>

namespace kru::launch {

// In the platform's own form (a Windows path on Windows), without a trailing
// separator. Empty when the system cannot tell.
std::string ProgramFolder();

}  // namespace kru::launch
