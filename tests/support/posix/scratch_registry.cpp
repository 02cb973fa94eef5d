#include "tests/support/scratch_registry.h"

#include <stdexcept>

#include "explorer/launch/whole_file.h"
#include "platform/reg_text.h"
#include "tests/support/scratch_folder.h"

namespace kru::test {

ScratchRegistry::ScratchRegistry(const std::string& seed) : folder_(std::make_unique<ScratchFolder>()) {
    const std::string hive = HivePath();
    if (!seed.empty()) {
        // Checked first so that a broken seed fails here, not at the first
        // registry call of the test.
        kru::regtext::Document document;
        std::string error;
        if (!kru::regtext::Parse(seed, document, error)) throw std::runtime_error("registry seed: " + error);
        kru::launch::WriteWholeFile(hive, seed);
    }
    environment_.Set("KRU_REGISTRY", hive);
}

ScratchRegistry::~ScratchRegistry() = default;

std::string ScratchRegistry::HivePath() const { return folder_->File("registry.reg"); }

}  // namespace kru::test
