// ScratchFolder: a temporary folder for one test or benchmark machine, with
// whole-file helpers on the names inside it. The helpers throw
// std::runtime_error when a file cannot be written or read.
#pragma once

#include <string>

#include "explorer/launch/temporary_folder.h"
#include "explorer/launch/whole_file.h"

namespace kru::test {

class ScratchFolder : public kru::launch::TemporaryFolder {
public:
    // Writes bytes to the file (replacing it) and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
};

}  // namespace kru::test
