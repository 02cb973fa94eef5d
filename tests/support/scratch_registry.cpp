#include "tests/support/scratch_registry.h"

#include "tests/support/scratch_folder.h"

std::string ScratchRegistry::Export(const std::string& rootAndPath) const { return KruExportRegistry(rootAndPath); }
