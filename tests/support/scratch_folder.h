// ScratchFolder: a fresh, empty temporary folder that is removed with all
// its contents when the owner goes. For tests and the benchmark machines.
//
// path() is in the platform's own form (a Windows path on Windows), as the
// platform's file calls and the environment variables of the stand-ins take
// it. The constructor throws std::runtime_error when no folder can be made;
// the helpers throw std::runtime_error when a file cannot be written or read.
#pragma once

#include <string>

#include "host/launch/whole_file.h"

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of name inside the folder.
    std::string File(const std::string& name) const;
    // Writes bytes to the file (replacing it) and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::string path_;
};
