// PeFile: a PE32 DLL image built in memory for the tests of the import
// walker (PeImage) and of the check before a module is loaded: headers,
// one section at RVA 0x1000 that holds the import table, nothing to run.
// Fields a hostile file sets otherwise are open to the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kru::test {

struct PeFileImport {
    std::string dll;
    std::vector<std::string> names;  // imported by name, each with hint 0
    std::vector<uint16_t> ordinals;  // imported by ordinal
};

struct PeFile {
    std::vector<PeFileImport> imports;
    // When non-zero: that many more descriptors of "shared.dll", all of
    // them with one lookup table of sharedEntries entries, each naming "f".
    uint32_t sharedDescriptors = 0;
    uint32_t sharedEntries = 0;
    // When non-zero: the import directory's RVA in place of the table's.
    uint32_t importDirectoryRva = 0;
    // When non-empty: the section's name in its header, up to 8 bytes.
    std::string sectionName = ".idata";

    // The file's bytes.
    std::string Bytes() const;
};

}  // namespace kru::test
