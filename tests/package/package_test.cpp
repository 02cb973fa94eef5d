// The ZIP a host team takes, unpacked: exactly the module, its symbols and
// the texts; a stripped DLL under 1 MiB that carries the project's version,
// says Windows XP SP3 in its header and imports nothing XP SP3 lacks, carries
// no build time, exports one function at ordinal 6, imports only what its
// README names and loads from the unpacked folder, by a path with slashes,
// once the drivers are put beside it (and names them when they are not).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "boards/board_map_lock.h"
#include "expert/resource_expert_interface.h"
#include "kru_version.h"
#include "explorer/launch/host_export.h"
#include "explorer/launch/whole_file.h"
#include "explorer/launch/module_loader.h"
#include "explorer/launch/pe_image.h"
#include "platform/pixocfm.h"
#include "tests/support/test_folders.h"

using kru::launch::PeSection;
using kru::launch::PeExports;
using kru::launch::PeImport;
using kru::launch::PeVersionInfo;
using kru::launch::PeImage;

namespace {

namespace fs = std::filesystem;

const char* const kDriverDlls[] = {"PIXO.dll", "pixocfm.dll", "KTINI32.dll"};

fs::path BuildFolder() { return fs::path(kru::test::BuildFolder()); }
// The functions each DLL of Windows XP SP3 exports, one [DLL] section each.
std::string XpExports() { return kru::test::SourceFolder() + "/tests/package/windows_xp_sp3_exports.txt"; }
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
                                            top + "ktPIXOe.kre", top + "ktPIXOe.pdb"};
    EXPECT_EQ(expected, found);
}

// Which PDB it names, and that the PDB is its own, llvm-readobj and
// llvm-pdbutil check before this program runs (check_symbols.cmake).
TEST(Package, TheModuleIsStrippedAndSmall) {
    EXPECT_LT(fs::file_size(ShippedModule()), 1024u * 1024u);
    const PeImage module(ShippedModule().string());
    for (const PeSection& section : module.Sections()) {
        EXPECT_NE(0u, section.name.rfind(".debug", 0)) << section.name << " left in the shipped module";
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

bool IsDriverDll(const std::string& name) {
    return std::any_of(std::begin(kDriverDlls), std::end(kDriverDlls),
                       [&](const char* driver) { return Lower(driver) == Lower(name); });
}

// The list kept beside this test: per system DLL ("[KERNEL32.dll]"), the
// functions it exports on Windows XP SP3, one a line; '#' starts a comment.
// DLL names in lower case.
std::map<std::string, std::set<std::string>> WindowsXpExports() {
    std::istringstream list(kru::launch::ReadWholeFile(XpExports()));
    std::map<std::string, std::set<std::string>> exports;
    std::set<std::string>* current = nullptr;
    for (std::string line; std::getline(list, line);) {
        line = line.substr(0, line.find('#'));
        line.erase(0, line.find_first_not_of(" \t\r"));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            current = &exports[Lower(line.substr(1, line.size() - 2))];
        } else if (current != nullptr) {
            current->insert(line);
        } else {
            ADD_FAILURE() << XpExports() << ": " << line << " before the first [DLL]";
        }
    }
    return exports;
}

TEST(Package, TheHeaderSaysWindowsXpSp3AndCarriesNoBuildTime) {
    const PeImage module(ShippedModule().string());
    EXPECT_EQ(5, module.OsVersion().major);
    EXPECT_EQ(1, module.OsVersion().minor);
    EXPECT_EQ(5, module.SubsystemVersion().major);
    EXPECT_EQ(1, module.SubsystemVersion().minor);
    EXPECT_EQ(0u, module.TimeDateStamp()) << "two builds of one commit would differ";
}

// Wine's system DLLs export everything whatever Windows the prefix claims;
// only this list sees an import that XP SP3 lacks. The stand-in drivers the
// tests load beside the module are held to the same.
TEST(Package, EveryFunctionTheModuleAndTheDriversImportIsExportedByWindowsXpSp3) {
    const std::map<std::string, std::set<std::string>> xp = WindowsXpExports();
    ASSERT_FALSE(xp.empty());
    std::vector<fs::path> files = {ShippedModule()};
    for (const char* driver : kDriverDlls) files.push_back(BuildFolder() / driver);
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        for (const PeImport& import : PeImage(file.string()).Imports()) {
            if (IsDriverDll(import.moduleName)) continue;
            const auto dll = xp.find(Lower(import.moduleName));
            if (dll == xp.end()) {
                ADD_FAILURE() << name << " imports " << import.moduleName << ", which the XP SP3 list does not hold";
                continue;
            }
            for (const std::string& function : import.functions) {
                EXPECT_EQ(1u, dll->second.count(function))
                    << name << " imports " << import.moduleName << "!" << function
                    << ", which is not in the XP SP3 list (" << XpExports() << "): it would not load on Windows XP";
            }
            for (const uint16_t ordinal : import.ordinals) {
                ADD_FAILURE() << name << " imports " << import.moduleName << " at ordinal " << ordinal
                              << ", which differs between Windows versions";
            }
        }
    }
}

TEST(Package, TheReadmeNamesEveryDllTheModuleImportsAndTheLockItTakes) {
    const std::string readme = Lower(kru::launch::ReadWholeFile((PackageFolder() / "README.txt").string()));
    std::vector<std::string> imports;
    for (const PeImport& import : PeImage(ShippedModule().string()).Imports()) imports.push_back(import.moduleName);
    for (const char* driver : kDriverDlls) {
        EXPECT_NE(imports.end(), std::find(imports.begin(), imports.end(), driver)) << driver;
    }
    for (const std::string& imported : imports) {
        SCOPED_TRACE(imported);
        EXPECT_NE(std::string::npos, readme.find(Lower(imported)));
    }
    EXPECT_NE(std::string::npos, readme.find("windows xp sp3")) << "the oldest Windows it runs on";
    EXPECT_NE(std::string::npos, readme.find("load_with_altered_search_path")) << "how the drivers beside it are found";
    EXPECT_NE(std::string::npos, readme.find("pixo koru: "));
    EXPECT_NE(std::string::npos, readme.find(KRU_VERSION_STRING)) << "the version it describes";
    EXPECT_NE(std::string::npos, readme.find(Lower(BoardMapLock::kName))) << "the machine-wide lock";
    const std::string wait = std::to_string(BoardMapLock::kDefaultWaitMilliseconds / 1000) + " seconds";
    EXPECT_NE(std::string::npos, readme.find(wait)) << "the lock's wait";
}

// The README's table of the driver imports: "  <DLL>  <exported name>
// <calling convention>" rows, read from the table's header line to the
// first blank line after it.
std::set<std::pair<std::string, std::string>> ReadmeImportTable(std::map<std::string, std::string>& conventions) {
    std::istringstream readme(kru::launch::ReadWholeFile((PackageFolder() / "README.txt").string()));
    std::set<std::pair<std::string, std::string>> rows;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream fields(line);
        std::string dll, name, convention;
        fields >> dll >> name >> convention;
        if (dll == "DLL" && name == "exported") {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (dll.empty()) break;
        EXPECT_TRUE(IsDriverDll(dll)) << "README row: " << line;
        rows.emplace(dll, name);
        conventions[name] = convention;
    }
    return rows;
}

// Microsoft's C++ names begin with '?', g++'s and clang's with "_Z": a
// driver DLL built by Microsoft's compiler exports no "_Z" name.
TEST(Package, TheReadmeTableNamesEveryDriverImportByItsExportedNameAndConvention) {
    std::set<std::pair<std::string, std::string>> imported;
    for (const PeImport& import : PeImage(ShippedModule().string()).Imports()) {
        if (!IsDriverDll(import.moduleName)) continue;
        for (const std::string& function : import.functions) {
            SCOPED_TRACE(import.moduleName + "!" + function);
            EXPECT_NE(0u, function.rfind("_Z", 0)) << "a g++-mangled name";
            imported.emplace(import.moduleName, function);
        }
        EXPECT_TRUE(import.ordinals.empty()) << import.moduleName << ": imported by ordinal";
    }
    EXPECT_EQ(1u, imported.count({"pixocfm.dll", "??0CameraInfo@@QAE@PBD_N@Z"}));
    EXPECT_EQ(1u, imported.count({"pixocfm.dll", "??1CameraInfo@@UAE@XZ"}));
    std::map<std::string, std::string> conventions;
    EXPECT_EQ(imported, ReadmeImportTable(conventions)) << "README.txt's table against the module's import table";
    for (const auto& [name, convention] : conventions) {
        // The C++ members by the Microsoft ABI, the plain C calls as __cdecl.
        EXPECT_EQ(name[0] == '?' ? "__thiscall" : "__cdecl", convention) << name;
    }
}

// The stand-in drivers the tests load beside the module export every name
// the module imports from them.
TEST(Package, TheStandInDriversExportEveryFunctionTheModuleImports) {
    for (const PeImport& import : PeImage(ShippedModule().string()).Imports()) {
        if (!IsDriverDll(import.moduleName)) continue;
        std::set<std::string> exported;
        for (const kru::launch::PeExport& entry :
             PeImage((BuildFolder() / import.moduleName).string()).Exports().entries) {
            exported.insert(entry.name);
        }
        for (const std::string& function : import.functions) {
            EXPECT_EQ(1u, exported.count(function)) << import.moduleName << " does not export " << function;
        }
    }
}

TEST(Package, TheReadmeSaysHowToInstallWhatRightsItNeedsAndHowToSeeItsDebugLines) {
    const std::string readme = Lower(kru::launch::ReadWholeFile((PackageFolder() / "README.txt").string()));
    const std::string needed[] = {"installing",
                                  "administrator",
                                  "virtualstore",
                                  "wow6432node",
                                  "dbwin",
                                  "debugview",
                                  "c:\\ktpixoe\\",
                                  "0xe06d7363",
                                  "faults on any access",
                                  "at most " + std::to_string(kCameraInfoStorageSize) + " bytes"};
    for (const std::string& text : needed) EXPECT_NE(std::string::npos, readme.find(text)) << text;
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

// One test, in this order: the loader keeps what a failed load had already
// mapped, so no driver may be loaded before the failing case runs. Both
// loads go by a path with slashes, as a host team may give it.
TEST(Package, TheModuleLoadsByOrdinalSixOnlyWithTheDriversBeside) {
    {
        // Neither the working folder nor the module's holds a driver; the
        // test program's own folder (which does) is not searched.
        kru::launch::LoadedModule alone((RunFolder("without-drivers", false) / "ktPIXOe.kre").generic_string());
        EXPECT_FALSE(alone.loaded());
        for (const char* driver : kDriverDlls) {
            EXPECT_NE(std::string::npos, alone.Error().find(driver)) << driver << " not named in: " << alone.Error();
        }
        EXPECT_EQ(std::string::npos, alone.Error().find("KERNEL32")) << alone.Error();
    }

    kru::launch::LoadedModule module((RunFolder("with-drivers", true) / "ktPIXOe.kre").generic_string());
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
