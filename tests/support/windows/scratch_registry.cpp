#include "tests/support/scratch_registry.h"

#include <stdexcept>

#include "explorer/launch/registry_wide.h"
#include "tests/support/scratch_folder.h"

namespace kru::test {

namespace {

// The only keys the module uses.
const char* const kModuleKeys[] = {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick", "HKEY_CURRENT_USER\\Software\\Harnwick"};

void DeleteModuleKeys() {
    // Wide, so that a key a test named outside code page 1252 goes too.
    for (const char* key : kModuleKeys)
        (void)kru::launch::DeleteRegistryKeys(key);  // what stays shows in the test's own checks
}

}  // namespace

ScratchRegistry::ScratchRegistry(const std::string& seed) {
    DeleteModuleKeys();
    std::string error;
    if (!seed.empty() && !kru::launch::ImportRegistryText(seed, error)) {
        // No destructor runs after a throwing constructor, so whatever was imported before the
        // error is removed here.
        DeleteModuleKeys();
        throw std::runtime_error("registry seed: " + error);
    }
}

ScratchRegistry::~ScratchRegistry() { DeleteModuleKeys(); }

std::string ScratchRegistry::HivePath() const { return std::string(); }

}  // namespace kru::test
