#include "tests/reliability/registry_fault_knob.h"

#include <cstdlib>

namespace kru::test {

namespace {
const char kKnob[] = "KRU_REGISTRY_FAIL";
}  // namespace

RegistryFaultKnob::RegistryFaultKnob() = default;

RegistryFaultKnob::~RegistryFaultKnob() { unsetenv(kKnob); }

void RegistryFaultKnob::Fail(const std::vector<RegistryFault>& faults) {
    std::string text;
    for (const RegistryFault& fault : faults) {
        if (!text.empty()) text += ",";
        // Entries are joined by commas. Call RegSetValueExA with nth 2 and code 5 gives
        // RegSetValueExA@2=5, and nth 0 is written as a star.
        text += fault.call + "@" + (fault.nth == 0 ? std::string("*") : std::to_string(fault.nth)) + "=" +
                std::to_string(fault.code);
    }
    if (text.empty()) {
        unsetenv(kKnob);
    } else {
        setenv(kKnob, text.c_str(), 1);
    }
    KruRegistryResetCallCounts();
}

std::map<std::string, unsigned long> RegistryFaultKnob::Stop() {
    std::map<std::string, unsigned long> counts;
    for (const char* call : {"RegOpenKeyExA", "RegCreateKeyExA", "RegQueryValueExA", "RegSetValueExA", "RegEnumValueA",
                             "RegQueryInfoKeyA", "RegDeleteValueA"}) {
        counts[call] = KruRegistryCallCount(call);
    }
    unsetenv(kKnob);
    return counts;
}

}  // namespace kru::test
