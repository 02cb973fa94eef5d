// The check before a module is handed to the Windows loader (under Wine,
// whose loader stubs a missing function and faults on some malformed
// headers): every function the module imports from a DLL found beside it is
// looked up in that DLL's export table, and the headers and the import
// table are read first; a module that fails is not loaded and the reason
// names what is wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "explorer/launch/module_loader.h"
#include "tests/launch/pe_file.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_folders.h"

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using kru::test::PeFile;

namespace {

namespace fs = std::filesystem;

fs::path Built(const std::string& name) { return fs::path(kru::test::BuildFolder()) / name; }

TEST(ModuleCheck, EveryFunctionMissingFromADriverBesideTheModuleIsNamed) {
    kru::test::ScratchFolder folder;
    const fs::path beside(folder.path());
    fs::copy_file(Built("ktPIXOe.kre"), beside / "ktPIXOe.kre");
    fs::copy_file(Built("PIXO.dll"), beside / "PIXO.dll");
    fs::copy_file(Built("KTINI32.dll"), beside / "KTINI32.dll");
    // A pixocfm.dll that exports nothing.
    fs::copy_file(Built(KRU_TEST_LIBRARY_WITHOUT_EXPORT), beside / "pixocfm.dll");
    kru::launch::LoadedModule module((beside / "ktPIXOe.kre").string());
    EXPECT_FALSE(module.loaded());
    const char* const lacking[] = {"??0CameraInfo@@QAE@PBD_N@Z", "??1CameraInfo@@UAE@XZ", "imgrDispose",
                                   "imgrOpenInterfaceName", "imgrSaveInterface"};
    for (const char* function : lacking) {
        EXPECT_THAT(module.Error(), HasSubstr(function));
    }
    EXPECT_THAT(module.Error(), AllOf(HasSubstr("pixocfm.dll"), Not(HasSubstr("PIXO.dll")), Not(HasSubstr("KTINI32"))));
}

TEST(ModuleCheck, AHostileModuleIsNotHandedToTheLoader) {
    kru::test::ScratchFolder folder;
    struct Row {
        const char* what;
        PeFile file;
        std::vector<std::string> reason;
    };
    std::vector<Row> rows(5);
    rows[0] = {"a name that looks like an ordinal", {}, {"KERNEL32.dll", "does not export #5"}};
    rows[0].file.imports = {{"KERNEL32.dll", {"GetLastError", "#5"}, {}}};
    rows[1] = {"'#' names after a DLL found nowhere", {}, {"does not export #x", "not found", "kru-nowhere.dll"}};
    rows[1].file.imports = {{"kru-nowhere.dll", {"#x"}, {}}, {"KERNEL32.dll", {"#x"}, {}}};
    rows[2] = {"import directory past the image", {}, {"headers or its import table", "data directory 1"}};
    rows[2].file.imports = {{"KERNEL32.dll", {"GetLastError"}, {}}};
    rows[2].file.importDirectoryRva = 0x7FFF0000;
    rows[3] = {"descriptors sharing one long lookup table", {}, {"more than 65536 imported functions"}};
    rows[3].file.sharedDescriptors = 2000;
    rows[3].file.sharedEntries = 40000;
    rows[4] = {"a DLL found nowhere, '#' names in it", {}, {"not found", "kru-nowhere.dll"}};
    rows[4].file.imports = {{"kru-nowhere.dll", {"#x", "#5"}, {}}, {"KERNEL32.dll", {"GetLastError"}, {}}};
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.what);
        kru::launch::LoadedModule module(folder.Write("hostile" + std::to_string(i) + ".dll", row.file.Bytes()));
        EXPECT_FALSE(module.loaded());
        for (const std::string& part : row.reason) EXPECT_THAT(module.Error(), HasSubstr(part));
    }
}

}  // namespace
