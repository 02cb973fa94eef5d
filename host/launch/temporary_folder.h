// TemporaryFolder: a fresh, empty temporary folder that is removed with all
// its contents when the owner goes.
//
// path() is in the platform's own form (a Windows path on Windows), as the
// platform's file calls and the environment variables of the stand-ins take
// it. The constructor throws std::runtime_error when no folder can be made.
#pragma once

#include <string>

namespace kru::launch {

class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of name inside the folder.
    std::string File(const std::string& name) const;

private:
    std::string path_;
};

}  // namespace kru::launch
