// What tells one version of a file from another without reading it: its
// device and file number, size and change times (on Windows its size, write
// and creation times only, looked up by path). A reader may keep what it
// made of a file while the identity stays the same.
#pragma once

#include <cstdint>
#include <string>

#ifndef _WIN32
struct stat;
#endif

namespace kru::platform {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    uint64_t size = 0;
    int64_t modified = 0;  // in the file system's own units
    int64_t changed = 0;

    bool operator==(const FileIdentity& other) const {
        return device == other.device && file == other.file && size == other.size && modified == other.modified &&
               changed == other.changed;
    }
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The identity of the regular file at the native path; false when there is
// none. settled: the file was last changed before the present tick of the
// clock its times come from, so any later change shows in its identity (a
// change within the same tick could leave size and times as they were).
bool IdentifyFile(const std::string& path, FileIdentity& identity, bool& settled);

#ifndef _WIN32
// The identity of what stat or fstat reported of a file.
FileIdentity IdentityOf(const struct stat& info);
#endif

}  // namespace kru::platform
