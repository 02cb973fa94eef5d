/*
 * Hands the path to kru::launch::ExportRegistry unchanged; neither folder_ nor environment_ is
 * read here.
 */
#include "tests/support/scratch_registry.h"

#include "tests/support/scratch_folder.h"

namespace kru::test {

std::string ScratchRegistry::Export(const std::string& rootAndPath) const {
    return kru::launch::ExportRegistry(rootAndPath);
}

}  // namespace kru::test
