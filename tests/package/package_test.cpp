// The ZIP a host team takes, unpacked: exactly the module, its symbols and
// the texts; a stripped DLL under 1 MiB that carries the project's version,
// exports one function at ordinal 6, imports only what its README names and
// loads from the unpacked folder once the drivers are put beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include "boards/board_map_lock.h"
#include "expert/resource_expert_interface.h"
#include "kru_version.h"
#include "explorer/launch/host_export.h"
#include "explorer/launch/whole_file.h"
#include "explorer/launch/module_loader.h"
#include "tests/package/pe_image.h"

using kru::test::PeSection;
using kru::test::PeExports;
using kru::test::PeVersionInfo;
using kru::test::PeDebugLink;
using kru::test::PeImage;
using kru::test::FileCrc32;

namespace {

namespace fs = std::filesystem;

const char* const kDriverDlls[] = {"PIXO.dll", "pixocfm.dll", "KTINI32.dll"};

fs::path BuildFolder() { return fs::path(KRU_TEST_BINARY_DIR); }
fs::path PackageFolder() { return BuildFolder() / "package-test" / "unpacked" / KRU_PACKAGE_FILE_NAME; }
fs::path ShippedModule() { return PackageFolder() / "ktPIXOe.kre"; }

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

TEST(Package, HoldsExactlyTheModuleItsSymbolsTheDefinitionAndTheTexts) {
    const fs::path unpacked = PackageFolder().parent_path();
    ASSERT_TRUE(fs::is_directory(PackageFolder())) << "no " << PackageFolder() << " (run cpack --preset win32)";
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(unpacked)) {
        if (!entry.is_directory()) found.insert(entry.path().lexically_relative(unpacked).generic_string());
    }
    const std::string top = std::string(KRU_PACKAGE_FILE_NAME) + "/";
    const std::set<std::string> expected = {top + "LICENSE.txt", top + "README.txt", top + "ktPIXOe.def",
                                            top + "ktPIXOe.kre", top + "ktPIXOe.kre.debug"};
    EXPECT_EQ(expected, found);
}

TEST(Package, TheModuleIsStrippedSmallAndNamesItsSymbolsFile) {
    EXPECT_LT(fs::file_size(ShippedModule()), 1024u * 1024u);
    const PeImage module(ShippedModule().string());
    for (const PeSection& section : module.Sections()) {
        EXPECT_NE(0u, section.name.rfind(".debug", 0)) << section.name << " left in the shipped module";
    }

    const PeDebugLink link = module.DebugLink();
    EXPECT_EQ("ktPIXOe.kre.debug", link.fileName);
    EXPECT_EQ(FileCrc32((PackageFolder() / link.fileName).string()), link.crc)
        << "the symbols file is not the one the module was linked with";
}

TEST(Package, TheSymbolsFileDescribesTheShippedModule) {
    const PeImage module(ShippedModule().string());
    const PeImage symbols((PackageFolder() / "ktPIXOe.kre.debug").string());
    EXPECT_EQ(module.ImageBase(), symbols.ImageBase());
#ifdef KRU_PACKAGE_HAS_DEBUG_INFO
    ASSERT_NE(nullptr, symbols.FindSection(".debug_info"));
    ASSERT_NE(nullptr, symbols.FindSection(".debug_line"));
#endif
    // The code the debug information speaks of sits where the module has it.
    for (const char* name : {".text", ".data", ".rdata"}) {
        SCOPED_TRACE(name);
        const PeSection* shipped = module.FindSection(name);
        const PeSection* described = symbols.FindSection(name);
        ASSERT_NE(nullptr, shipped);
        ASSERT_NE(nullptr, described);
        EXPECT_EQ(shipped->virtualAddress, described->virtualAddress);
        EXPECT_EQ(shipped->virtualSize, described->virtualSize);
    }
}

TEST(Package, TheVersionResourceCarriesTheProjectVersion) {
    const PeVersionInfo info = PeImage(ShippedModule().string()).VersionInfo();
    const uint16_t expected[4] = {KRU_VERSION_MAJOR, KRU_VERSION_MINOR, KRU_VERSION_PATCH, 0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i], info.fileVersion[i]);
        EXPECT_EQ(expected[i], info.productVersion[i]);
    }
    const std::string version = std::to_string(KRU_VERSION_MAJOR) + "." + std::to_string(KRU_VERSION_MINOR) + "." +
                                std::to_string(KRU_VERSION_PATCH) + ".0";
    const struct {
        const char* key;
        std::string value;
    } rows[] = {
        {"FileVersion", version},
        {"ProductVersion", version},
        {"OriginalFilename", "ktPIXOe.kre"},
        {"CompanyName", KRU_COMPANY_NAME},
        {"FileDescription", KRU_PRODUCT_NAME},
        {"LegalCopyright", KRU_LEGAL_COPYRIGHT},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        ASSERT_EQ(1u, info.strings.count(row.key));
        EXPECT_EQ(row.value, info.strings.at(row.key));
        EXPECT_FALSE(row.value.empty());
    }
}

TEST(Package, TheOnlyExportIsTheCreationFunctionAtOrdinalSix) {
    const PeExports exports = PeImage(ShippedModule().string()).Exports();
    EXPECT_EQ("ktPIXOe.kre", exports.moduleName);
    ASSERT_EQ(1u, exports.entries.size());
    EXPECT_EQ(kCreateResourceExpertOrdinal, exports.entries[0].ordinal);
    EXPECT_EQ("kruCreateResourceExpert", exports.entries[0].name);
}

TEST(Package, TheReadmeNamesEveryDllTheModuleImportsAndTheLockItTakes) {
    const std::string readme = Lower(kru::launch::ReadWholeFile((PackageFolder() / "README.txt").string()));
    const std::vector<std::string> imports = PeImage(ShippedModule().string()).ImportedModules();
    for (const char* driver : kDriverDlls) {
        EXPECT_NE(imports.end(), std::find(imports.begin(), imports.end(), driver)) << driver;
    }
    for (const std::string& imported : imports) {
        SCOPED_TRACE(imported);
        EXPECT_NE(std::string::npos, readme.find(Lower(imported)));
    }
    EXPECT_NE(std::string::npos, readme.find("pixo koru: "));
    EXPECT_NE(std::string::npos, readme.find(KRU_VERSION_STRING)) << "the version it describes";
    EXPECT_NE(std::string::npos, readme.find(Lower(BoardMapLock::kName))) << "the machine-wide lock";
    const std::string wait = std::to_string(BoardMapLock::kDefaultWaitMilliseconds / 1000) + " seconds";
    EXPECT_NE(std::string::npos, readme.find(wait)) << "the lock's wait";
}

// A copy of the unpacked folder, with the stand-in drivers put beside the
// module or not.
fs::path RunFolder(const std::string& name, bool withDrivers) {
    const fs::path folder = BuildFolder() / "package-test" / name;
    fs::remove_all(folder);
    fs::copy(PackageFolder(), folder, fs::copy_options::recursive);
    if (withDrivers) {
        for (const char* driver : kDriverDlls) fs::copy_file(BuildFolder() / driver, folder / driver);
    }
    return folder;
}

std::string WindowsPath(const fs::path& path) {
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// One test, in this order: the loader keeps what a failed load had already
// mapped, so no driver may be loaded before the failing case runs.
TEST(Package, TheModuleLoadsByOrdinalSixOnlyWithTheDriversBeside) {
    {
        // Neither the working folder nor the module's holds a driver; the
        // test program's own folder (which does) is not searched.
        kru::launch::LoadedModule alone(WindowsPath(RunFolder("without-drivers", false) / "ktPIXOe.kre"));
        EXPECT_FALSE(alone.loaded());
    }

    kru::launch::LoadedModule module(WindowsPath(RunFolder("with-drivers", true) / "ktPIXOe.kre"));
    ASSERT_TRUE(module.loaded()) << module.Error();
    auto create = reinterpret_cast<KruCreateResourceExpertFn>(module.Ordinal(kCreateResourceExpertOrdinal));
    ASSERT_NE(nullptr, create) << module.Error();
    EXPECT_EQ(reinterpret_cast<void*>(create), module.Symbol(kCreateResourceExpertName));

    IkruResourceExpert* expert = nullptr;
    ASSERT_EQ(S_OK, create(CLSID_ResourceExpert, &expert));
    ASSERT_NE(nullptr, expert);
    EXPECT_EQ(2u, expert->AddRef());
    EXPECT_EQ(1u, expert->Release());
    EXPECT_EQ(0u, expert->Release());
    EXPECT_EQ(E_FAIL, create(IID_IkruResourceExpert, &expert));
}

}  // namespace
