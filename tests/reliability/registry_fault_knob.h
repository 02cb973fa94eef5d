// One registry call of the module failing, for the registry fault sweeps:
// natively through the native registry's KRU_REGISTRY_FAIL knob, on Windows
// (Wine) through the loaded module's import table, whose registry entries
// are pointed at counting stand-ins that fail the chosen call and pass every
// other one to the real registry.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/winapi.h"

namespace kru::test {

// The n-th call of `call` (every call for n = 0) fails with `code`.
struct RegistryFault {
    std::string call;
    unsigned long nth = 0;
    LONG code = ERROR_SUCCESS;
};

class RegistryFaultKnob {
public:
    // On Windows the module must be loaded (a RefreshHost made); its imports
    // stay redirected until the knob goes.
    RegistryFaultKnob();
    ~RegistryFaultKnob();
    RegistryFaultKnob(const RegistryFaultKnob&) = delete;
    RegistryFaultKnob& operator=(const RegistryFaultKnob&) = delete;

    // Empty when the module's registry calls can be failed; else why not.
    std::string Problem() const { return problem_; }

    // From now on these calls fail (none: nothing fails), and the counts
    // start again.
    void Fail(const std::vector<RegistryFault>& faults);
    // Nothing fails from now on. Returns the module's calls since Fail, by
    // name (RegOpenKeyExA, RegCreateKeyExA, RegQueryValueExA, RegSetValueExA,
    // RegEnumValueA, RegDeleteValueA).
    std::map<std::string, unsigned long> Stop();

private:
    std::string problem_;
};

}  // namespace kru::test
