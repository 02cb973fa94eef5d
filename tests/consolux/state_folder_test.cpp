#include "host/consolux/state_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/environment.h"
#include "host/launch/scoped_env.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scratch_registry.h"
#include "platform/winapi.h"

namespace consolux {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const char kDriverKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT";
const char kHostKey[] = "HKEY_CURRENT_USER\\Software\\Harnwick\\Consolux\\UserInterface";

std::string Slash(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// Seeding points the stand-ins at the state folder; each test gets the
// environment back as it was.
class StateFolderTest : public ::testing::Test {
protected:
    StateFolderTest() {
        for (const char* name : {"PIXO_BOARDS", "PIXO_DATA_DIR", "KRU_WINDIR", "KRU_REGISTRY"}) {
            environment_.Keep(name);
        }
        registry_ = std::make_unique<ScratchRegistry>();
    }
    ~StateFolderTest() override { registry_.reset(); }

    static std::string Demo() { return std::string(KRU_TEST_SOURCE_DIR) + "/demo"; }

    static std::string WindowsFolder() {
        char buffer[1024];
        const UINT length = GetWindowsDirectoryA(buffer, sizeof buffer);
        return std::string(buffer, length);
    }

    ScopedEnv environment_;
    std::unique_ptr<ScratchRegistry> registry_;
    ScratchFolder state_;
};

TEST_F(StateFolderTest, SeedReplacesTheMachineAndLeavesOtherEntriesAlone) {
    const StateFolder state(state_.path());
    state_.Write("database.json", "{\"stale\": true}");
    state_.Write("boards.ini", "[board0]\nserial = 1\n");
    fs::create_directories(state.Data());
    KruWriteWholeFile(Slash(state.Data(), "stale.iid"), "[interface]\n");
    state_.Write("notes.txt", "mine");
    fs::create_directories(Slash(state_.path(), "keep"));
    state.Activate();
    fs::create_directories(WindowsFolder());
    KruWriteWholeFile(Slash(WindowsFolder(), "pixoconf.ini"), "[LastInterface]\nimg9=1,img9\n");
    std::string error;
    ASSERT_TRUE(KruImportRegistryText("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\Leftover]\n\"x\"=\"1\"\n", error))
        << error;

    SeedState(state, Demo());

    EXPECT_FALSE(state_.Exists("database.json"));
    EXPECT_EQ(state_.Read("boards.ini"), KruReadWholeFile(Demo() + "/boards.ini"));
    EXPECT_EQ(KruReadWholeFile(Slash(state.Data(), "img0.iid")), KruReadWholeFile(Demo() + "/data/img0.iid"));
    EXPECT_FALSE(fs::exists(Slash(state.Data(), "stale.iid")));
    EXPECT_TRUE(fs::is_directory(state.Windows()));
    EXPECT_FALSE(fs::exists(Slash(WindowsFolder(), "pixoconf.ini")));
    EXPECT_EQ(state_.Read("notes.txt"), "mine");
    EXPECT_TRUE(fs::is_directory(Slash(state_.path(), "keep")));

    EXPECT_EQ(KruGetEnv("PIXO_BOARDS").value_or(""), state.Boards());
    EXPECT_EQ(KruGetEnv("PIXO_DATA_DIR").value_or(""), state.Data());
    const std::string driver = KruExportRegistry(kDriverKey);
    EXPECT_THAT(driver, HasSubstr("\"sn 5a5a01\"=\"img3\""));
    EXPECT_THAT(driver, HasSubstr("\"PropPages\"=\"General,Camera,Buffers\""));
    EXPECT_THAT(KruExportRegistry(kHostKey), HasSubstr("\"RunResourceExperts\"=dword:00000000"));
    EXPECT_THAT(KruExportRegistry("HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick"), Not(HasSubstr("Leftover")));
}

TEST_F(StateFolderTest, SeedCreatesAMissingStateFolder) {
    const StateFolder state(Slash(state_.path(), "new/state"));
    SeedState(state, Demo());
    EXPECT_NO_THROW(state.Check());
    EXPECT_TRUE(fs::exists(state.Boards()));
}

TEST_F(StateFolderTest, AnIncompleteDemoTouchesNothing) {
    ScratchFolder demo;
    demo.Write("boards.ini", "[board0]\n");  // no data/, no registry.reg
    state_.Write("database.json", "{}");
    try {
        SeedState(StateFolder(state_.path()), demo.path());
        ADD_FAILURE() << "seeded from an incomplete demo";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr(demo.path()));
    }
    EXPECT_EQ(state_.Read("database.json"), "{}");
}

TEST_F(StateFolderTest, CheckNamesAFolderThatIsMissingOrAFile) {
    const std::string file = state_.Write("plain", "x");
    for (const std::string& path : {Slash(state_.path(), "absent"), file}) {
        SCOPED_TRACE(path);
        try {
            StateFolder(path).Check();
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(path));
        }
    }
    EXPECT_NO_THROW(StateFolder(state_.path()).Check());
}

TEST(StateFolderLayout, EntriesSitInTheFolderWithoutADoubledSeparator) {
    const StateFolder state("base/");
    EXPECT_EQ(state.folder(), "base");
    for (const std::string& entry : {state.Database(), state.Boards(), state.Data(), state.Windows(), state.Hive()}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(entry.rfind("base", 0), 0u);
        EXPECT_EQ(entry.find_first_of("/\\"), 4u);
        EXPECT_EQ(entry.find_first_of("/\\", 5), std::string::npos);
    }
    EXPECT_THAT(state.Database(), HasSubstr("database.json"));
    EXPECT_THAT(state.Hive(), HasSubstr("registry.reg"));
}

}  // namespace
}  // namespace consolux
