// One snapshot taken on the embedded default machine (demo/) leaves the
// registry map, the interface files and pixoconf.ini as the enumeration
// promises, on the stand-in platform and under Wine alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "boards/take_configuration_snapshot.h"
#include "explorer/launch/scoped_env.h"
#include "platform/paths.h"
#include "platform/pixocfm.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scratch_registry.h"
#include "registry_values.h"
#include "tests/support/test_folders.h"

using kru::test::Sz;
using kru::test::Dword;
using kru::test::RegValues;
using kru::test::ReadKey;
using kru::test::Sorted;
using kru::test::kHostFlagKeyPath;
using kru::test::ConfigurationKeyPath;

namespace {

const std::string kDemo = kru::test::SourceFolder() + "/demo";

// The serial numbers as the configuration-file library reads them back.
std::optional<std::vector<uint32_t>> InterfaceSerials(const std::string& name) {
    UniqueInterfaceFile file;
    if (imgrOpenInterfaceName(file.put(), name.c_str()) != 0 || !file) return std::nullopt;
    const InterfaceDescription& description = *file.get()->description;
    return std::vector<uint32_t>{description.serialNumber, description.secondary->serialCopy};
}

std::string PixoconfPath() {
    char windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    return kru::platform::NativePath(std::string(windows, length) + "\\pixoconf.ini");
}

TEST(DemoMachineTest, OneSnapshotSettlesTheBookkeeping) {
    kru::launch::ScopedEnv environment;
    kru::test::ScratchRegistry registry(kru::launch::ReadWholeFile(kDemo + "/registry.reg"));
    kru::test::ScratchFolder folder;
    const std::string data = folder.File("data");
    std::filesystem::create_directories(data);
    for (const auto& entry : std::filesystem::directory_iterator(kDemo + "/data")) {
        std::filesystem::copy_file(entry.path(), data + "/" + entry.path().filename().string());
    }
    std::filesystem::create_directories(folder.File("windows"));
    environment.Set("PIXO_BOARDS", kDemo + "/boards.ini");
    environment.Set("PIXO_DATA_DIR", data);
    environment.Set("KRU_WINDIR", folder.File("windows"));
    const std::string pixoconf = PixoconfPath();
    std::filesystem::remove(pixoconf);

    ConfigurationSnapshot snapshot;
    ASSERT_EQ(S_OK, TakeConfigurationSnapshot(snapshot));

    std::vector<std::pair<uint32_t, std::string>> entries;
    for (const auto& [serial, record] : snapshot) entries.emplace_back(serial, record.interfaceName);
    EXPECT_EQ((std::vector<std::pair<uint32_t, std::string>>{
                  {0xA1B2C3, "img0.iid"}, {0xC0FFEE, "img1"}, {0xD1E2F3, "img2"}, {0xE0E0E0, "img3"}}),
              entries);
    EXPECT_EQ(18u, snapshot.at(0xE0E0E0).modelCode);

    // The stale entry of the board gone is pruned, its name img3 handed out
    // again; the dialog settings stay as they were.
    EXPECT_EQ(
        Sorted(RegValues{Dword("DiagDlg", 1), Dword("MaxBufDlg", 0), Dword("HistDlg", 0), Sz("RefreshMode", "2"),
                         Dword("HistoLogMode", 3), Sz("PropPages", "General,Camera,Buffers"), Sz("sn a1b2c3", "img0"),
                         Sz("sn c0ffee", "img1"), Sz("sn d1e2f3", "img2"), Sz("sn e0e0e0", "img3")}),
        ReadKey(HKEY_LOCAL_MACHINE, ConfigurationKeyPath("2.1")));
    EXPECT_EQ((RegValues{Dword("RunResourceExperts", 1)}), ReadKey(HKEY_CURRENT_USER, kHostFlagKeyPath));

    // Only the file of the board with a stored name is brought up to date.
    EXPECT_EQ((std::vector<uint32_t>{0xA1B2C3, 0xA1B2C3}), InterfaceSerials("img0.iid"));
    EXPECT_NE(std::string::npos, kru::launch::ReadWholeFile(data + "/img0.iid").find("owner = inspection line 2"));
    for (const char* untouched : {"img1.iid", "img3.iid"}) {
        EXPECT_EQ(kru::launch::ReadWholeFile(kDemo + "/data/" + untouched),
                  kru::launch::ReadWholeFile(data + "/" + untouched))
            << untouched;
    }
    EXPECT_FALSE(folder.Exists("data/img2.iid"));

    std::string ini = kru::launch::ReadWholeFile(pixoconf);
    ini.erase(std::remove(ini.begin(), ini.end(), '\r'), ini.end());
    EXPECT_EQ("[LastInterface]\nimg0=10597059,img0.iid\nimg1=12648430,img1\nimg2=13755123,img2\nimg3=14737632,img3\n",
              ini);
    std::filesystem::remove(pixoconf);
}

}  // namespace
