// The import walker (PeImage::Imports) and the header checks before it, on
// images built for the purpose (pe_file.h): names as names whatever they
// start with, ordinals apart, and hostile tables refused with a reason
// rather than followed: a directory outside the image, more imported
// functions than any DLL has, a long section name that is no number.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "explorer/launch/pe_image.h"
#include "tests/launch/pe_file.h"
#include "tests/support/scratch_folder.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using kru::launch::PeImage;
using kru::launch::PeImport;
using kru::test::PeFile;

namespace {

TEST(PeImageImports, NamesAreNamesWhateverTheyStartWithAndOrdinalsComeApart) {
    kru::test::ScratchFolder folder;
    PeFile file;
    file.imports = {{"KERNEL32.dll", {"GetLastError", "#5", "#x", "?f@@YAXXZ"}, {7}}, {"missing.dll", {"#x"}, {}}};
    const std::vector<PeImport> imports = PeImage(folder.Write("plain.dll", file.Bytes())).Imports();
    ASSERT_EQ(2u, imports.size());
    EXPECT_EQ("KERNEL32.dll", imports[0].moduleName);
    EXPECT_THAT(imports[0].functions, ElementsAre("GetLastError", "#5", "#x", "?f@@YAXXZ"));
    EXPECT_THAT(imports[0].ordinals, ElementsAre(7));
    EXPECT_EQ("missing.dll", imports[1].moduleName);
    EXPECT_THAT(imports[1].functions, ElementsAre("#x"));
    EXPECT_TRUE(imports[1].ordinals.empty());
}

TEST(PeImageImports, AHostileImageIsRefusedWithTheReason) {
    kru::test::ScratchFolder folder;
    struct Row {
        const char* what;
        PeFile file;
        const char* reason;
    };
    std::vector<Row> rows(4);
    rows[0] = {"import directory past the image", {}, "data directory 1 (RVA 0x7FFF0000"};
    rows[0].file.imports = {{"KERNEL32.dll", {"GetLastError"}, {}}};
    rows[0].file.importDirectoryRva = 0x7FFF0000;
    // Each descriptor is small; together they name more functions than the
    // walk takes (the bound, not the table, decides the memory taken).
    rows[1] = {"descriptors sharing one long lookup table", {}, "more than 65536 imported functions"};
    rows[1].file.sharedDescriptors = 2000;
    rows[1].file.sharedEntries = 40000;
    rows[2] = {"one lookup table past the bound", {}, "more than 65536 imported functions"};
    rows[2].file.sharedDescriptors = 1;
    rows[2].file.sharedEntries = 65537;
    rows[3] = {"long section name that is no number", {}, "section name /x"};
    rows[3].file.sectionName = "/x";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.what);
        std::string reason = "no exception";
        try {
            (void)PeImage(folder.Write("hostile" + std::to_string(i) + ".dll", row.file.Bytes())).Imports();
        } catch (const std::runtime_error& error) {
            reason = error.what();
        }
        EXPECT_THAT(reason, HasSubstr(row.reason));
    }
}

// At the bound the walk still takes every function.
TEST(PeImageImports, AsManyFunctionsAsTheBoundAreRead) {
    kru::test::ScratchFolder folder;
    PeFile file;
    file.sharedDescriptors = 2;
    file.sharedEntries = kru::launch::kMaxImportedFunctions / 2;
    const std::vector<PeImport> imports = PeImage(folder.Write("bound.dll", file.Bytes())).Imports();
    ASSERT_EQ(2u, imports.size());
    EXPECT_EQ(kru::launch::kMaxImportedFunctions / 2, imports[1].functions.size());
}

}  // namespace
