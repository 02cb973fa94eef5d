#include "explorer/launch/registry_walker.h"

#include <stdexcept>

namespace kru::launch {

namespace {

struct Root {
    const char* name;
    HKEY key;
};

}  // namespace

bool PredefinedRoot(const std::string& name, HKEY& root) {
    static const Root kRoots[] = {
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    };
    for (const Root& known : kRoots) {
        if (kru::regtext::NamesEqual(name, known.name)) {
            root = known.key;
            return true;
        }
    }
    return false;
}

void ThrowUnreadable(const std::string& shownPath, LONG status) {
    throw std::runtime_error("cannot read the registry key " + shownPath + " (error " + std::to_string(status) + ")");
}

}  // namespace kru::launch
