/*
 * Empties the module's two registry trees, imports the seed text if there is one, and empties them
 * again at destruction, so tests do not see each other's keys.
 */
#include "tests/support/scratch_registry.h"

#include <stdexcept>

#include "tests/support/scratch_folder.h"

namespace kru::test {

namespace {

// The only keys the module uses.
const char* const kModuleKeys[] = {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick", "HKEY_CURRENT_USER\\Software\\Harnwick"};

void DeleteModuleKeys() {
    for (const char* key : kModuleKeys) kru::launch::DeleteRegistryTree(key);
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
