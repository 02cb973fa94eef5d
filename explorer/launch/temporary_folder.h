// TemporaryFolder: a fresh, empty temporary folder that is removed with all
// its contents when the owner goes.
//
// path() is in the platform's own form (a Windows path on Windows), as the
// platform's file calls and the environment variables of the stand-ins take
// it. The constructor throws std::runtime_error when no folder can be made.
// The folder's name carries the process id (kru-<pid>-...), so that a folder
// left by a process that was killed can be told from one still in use.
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

    // Removes the temporary folders of this kind whose process has ended
    // (killed before its owner could remove the folder); a folder of a
    // process still running, or one that cannot be told, is left alone.
    // Returns how many were removed; never throws.
    static int ClearStale();

private:
    // The process id in a name of the form kru-<pid>-..., or 0.
    static unsigned long OwnerOf(const std::string& name);

    std::string path_;
};

}  // namespace kru::launch
