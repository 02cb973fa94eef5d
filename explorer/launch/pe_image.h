// PeImage: what a PE32 file on disk declares about itself, read from its
// bytes alone: the header's stamp and versions, sections, the export and
// import tables and the version resource. Used to
// check a shipped DLL without loading it, and by the Windows loader to check
// a module's imports before it is loaded and to name the import a failed
// load lacked. A file that cannot be read or is malformed (among others, a
// data directory that lies outside the image, or an import table larger
// than the bounds below) throws std::runtime_error naming what is wrong.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kru::launch {

struct PeSection {
    std::string name;
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t rawOffset = 0;
    uint32_t rawSize = 0;
};

struct PeExport {
    uint32_t ordinal = 0;
    std::string name;  // empty for an export by ordinal only
};

struct PeExports {
    std::string moduleName;
    std::vector<PeExport> entries;  // every non-empty slot of the address table
};

// What one imported DLL gives the module: its functions by name (a name
// may begin with '#' and is still a name) and by ordinal, each in the
// order of its lookup table.
struct PeImport {
    std::string moduleName;
    std::vector<std::string> functions;
    std::vector<uint16_t> ordinals;
};

// The bounds of the import table's walk: a file that asks for more is
// malformed, whatever its lookup tables hold.
constexpr size_t kMaxImportedFunctions = 65536;   // by name and by ordinal, over all DLLs
constexpr size_t kMaxImportNameBytes = 16 << 20;  // the DLLs' and the functions' names' bytes

// The version pairs of the optional header.
struct PeVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
};

// The fixed part of a version resource and its first string table.
struct PeVersionInfo {
    uint16_t fileVersion[4] = {};
    uint16_t productVersion[4] = {};
    std::map<std::string, std::string> strings;  // ASCII keys and values
};

class PeImage {
public:
    explicit PeImage(const std::string& path);

    uint32_t ImageBase() const { return imageBase_; }
    // The bytes the image takes once mapped (SizeOfImage).
    uint32_t ImageSize() const { return imageSize_; }
    // The file header's build stamp (seconds since 1970, or 0).
    uint32_t TimeDateStamp() const { return timeDateStamp_; }
    PeVersion OsVersion() const { return osVersion_; }
    PeVersion SubsystemVersion() const { return subsystemVersion_; }
    const std::vector<PeSection>& Sections() const { return sections_; }
    const PeSection* FindSection(const std::string& name) const;

    PeExports Exports() const;
    // In the order of the import table.
    std::vector<PeImport> Imports() const;
    PeVersionInfo VersionInfo() const;

private:
    // The file offset of `size` bytes at an RVA; throws when no section holds them.
    size_t Offset(uint32_t rva, uint64_t size, const char* what) const;
    uint16_t U16(size_t offset) const;
    uint32_t U32(size_t offset) const;
    // The text's length up to its NUL, which must lie in the file.
    size_t CStringLength(size_t offset) const;
    std::string CString(size_t offset) const;

    std::vector<unsigned char> bytes_;
    uint32_t imageBase_ = 0;
    uint32_t imageSize_ = 0;
    uint32_t timeDateStamp_ = 0;
    PeVersion osVersion_;
    PeVersion subsystemVersion_;
    std::vector<std::pair<uint32_t, uint32_t>> directories_;  // RVA and size
    std::vector<PeSection> sections_;
};

}  // namespace kru::launch
