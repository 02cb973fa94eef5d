// The test-only fault knob of the native registry calls (KRU_REGISTRY_FAIL,
// see kernel.h): which call fails next, and how many calls were made.
#pragma once

#include "platform/posix/wintypes.h"

namespace kru::registry {

// Counts one call of `call` (e.g. "RegSetValueExA") and returns the Win32
// code it is to fail with, or ERROR_SUCCESS when it runs normally. Reads
// KRU_REGISTRY_FAIL again whenever the environment changed; a changed text
// restarts the counts.
// Callers hold HiveMutex().
LONG InjectedFailure(const char* call);

}  // namespace kru::registry
