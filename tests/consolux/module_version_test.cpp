/*
 * Writes small files into a scratch folder and asks for the version of each. The outcomes are kept
 * apart: a file without version data gives an empty result, a folder throws, and a missing file is
 * told in words by VersionText.
 */
#include "explorer/consolux/module_version.h"

#include <gtest/gtest.h>

#include "tests/support/scratch_folder.h"

namespace kru::consolux {
namespace {

// A file that is no module, or a module cut short, carries no version; it
// is never read past its end.
TEST(ModuleVersion, FilesWithoutVersionData) {
    const kru::test::ScratchFolder folder;
    const struct {
        const char* name;
        // Contents with zero bytes are built with explicit lengths, since a plain literal would
        // end at its first zero. The ELF literal is split because E and F would otherwise be read
        // as part of the hexadecimal escape. In the MZ row, 2 + 0x3A bytes put the offset at 0x3C;
        // it says 0x40, exactly where the file ends.
        std::string bytes;
    } rows[] = {
        {"empty", ""},
        {"text", "ktPIXOe.kre 1.0.0\n"},
        {"an ELF header cut short", std::string("\x7f"
                                                "ELF\x02\x01\x01",
                                                7)},
        {"an ELF header naming sections past the end", std::string("\x7f"
                                                                   "ELF\x02\x01\x01",
                                                                   7) +
                                                           std::string(0x28 - 7, '\0') +
                                                           std::string("\xff\xff\xff\xff\x00\x00\x00\x00", 8) +
                                                           std::string(16, '\x40')},
        {"MZ without a PE header", "MZ" + std::string(0x3A, '\0') + std::string("\x40\x00\x00\x00", 4)},
        {"a PE header without resources", "MZ" + std::string(0x3A, '\0') + std::string("\x40\x00\x00\x00", 4) +
                                              std::string("PE\0\0", 4) + std::string(20, '\0') +
                                              std::string("\x0b\x01", 2) + std::string(200, '\0')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(ReadModuleVersion(folder.Write("module.kre", row.bytes)).has_value());
    }
    EXPECT_THROW(ReadModuleVersion(folder.path()), std::runtime_error);  // a folder
    EXPECT_NE(VersionText(folder.path() + "/absent.kre").find("module: none at "), std::string::npos);
}

}  // namespace
}  // namespace kru::consolux
