// What the driver tests share beside the scratch folder: environment
// variables set for one test and restored after it, and the names a folder
// holds (to see that a write by rename leaves nothing behind).
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "explorer/launch/scoped_env.h"
#include "tests/support/scratch_folder.h"

namespace kru::test {

inline std::set<std::string> FileNames(const kru::test::ScratchFolder& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace kru::test
