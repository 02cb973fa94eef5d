#include "explorer/consolux/state_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/environment.h"
#include "platform/reg_text.h"
#include "explorer/launch/scoped_env.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scratch_registry.h"
#include "platform/winapi.h"
#include "tests/support/test_folders.h"

namespace kru::consolux {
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
    // Keep is called for the four names before the registry is made and before a test seeds,
    // because both seeding and activating a state come after this point and the values to give
    // back are the ones from before.
    StateFolderTest() {
        for (const char* name : {"PIXO_BOARDS", "PIXO_DATA_DIR", "KRU_WINDIR", "KRU_REGISTRY"}) {
            environment_.Keep(name);
        }
        registry_ = std::make_unique<kru::test::ScratchRegistry>();
    }
    // This body runs before any member is destroyed, so the registry goes first, while the scratch
    // folder and the environment are still in place. Left to the members' reverse order, state_
    // would go before registry_.
    ~StateFolderTest() override { registry_.reset(); }

    static std::string Demo() { return kru::test::SourceFolder() + "/demo"; }

    // Asks again at each call instead of keeping the answer, since the tests call it both after
    // Activate and after SeedState. On success the returned length leaves out the terminating
    // null, so the string is built from exactly that many characters.
    static std::string WindowsFolder() {
        char buffer[1024];
        const UINT length = GetWindowsDirectoryA(buffer, sizeof buffer);
        return std::string(buffer, length);
    }

    kru::launch::ScopedEnv environment_;
    std::unique_ptr<kru::test::ScratchRegistry> registry_;
    kru::test::ScratchFolder state_;
};

TEST_F(StateFolderTest, SeedReplacesTheMachineAndLeavesOtherEntriesAlone) {
    const StateFolder state(state_.path());
    // A state folder seeded before, with notes of its own in it.
    state_.Write("consolux-state", "");
    state_.Write("database.json", "{\"stale\": true}");
    state_.Write("boards.ini", "[board0]\nserial = 1\n");
    // The data folder has to exist before stale.iid can be written into it. Its removal later
    // shows that seeding replaces the folder's contents and does not merely copy over them.
    fs::create_directories(state.Data());
    kru::launch::WriteWholeFile(Slash(state.Data(), "stale.iid"), "[interface]\n");
    state_.Write("notes.txt", "mine");
    fs::create_directories(Slash(state_.path(), "keep"));
    // Activate comes before the ini file and the registry key are planted, so that both go into
    // the machine this state stands for. Planted earlier, they could land elsewhere, and their
    // absence after seeding would prove nothing.
    state.Activate();
    fs::create_directories(WindowsFolder());
    kru::launch::WriteWholeFile(Slash(WindowsFolder(), "pixoconf.ini"), "[LastInterface]\nimg9=1,img9\n");
    std::string error;
    // Leftover is a key the test adds itself, beside the driver's own. The last check exports the
    // parent key Harnwick, so the name would show up there if seeding merged the registry instead
    // of replacing it.
    ASSERT_TRUE(kru::launch::ImportRegistryText(
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\Leftover]\n\"x\"=\"1\"\n", error))
        << error;

    SeedState(state, Demo());

    EXPECT_FALSE(state_.Exists("database.json"));
    EXPECT_EQ(state_.Read("boards.ini"), kru::launch::ReadWholeFile(Demo() + "/boards.ini"));
    EXPECT_EQ(kru::launch::ReadWholeFile(Slash(state.Data(), "img0.iid")),
              kru::launch::ReadWholeFile(Demo() + "/data/img0.iid"));
    EXPECT_FALSE(fs::exists(Slash(state.Data(), "stale.iid")));
    EXPECT_TRUE(fs::is_directory(state.Windows()));
    EXPECT_FALSE(fs::exists(Slash(WindowsFolder(), "pixoconf.ini")));
    EXPECT_EQ(state_.Read("notes.txt"), "mine");
    EXPECT_TRUE(fs::is_directory(Slash(state_.path(), "keep")));

    EXPECT_EQ(kru::platform::GetEnv("PIXO_BOARDS").value_or(""), state.Boards());
    EXPECT_EQ(kru::platform::GetEnv("PIXO_DATA_DIR").value_or(""), state.Data());
    const std::string driver = kru::launch::ExportRegistry(kDriverKey);
    EXPECT_THAT(driver, HasSubstr("\"sn 5a5a01\"=\"img3\""));
    EXPECT_THAT(driver, HasSubstr("\"PropPages\"=\"General,Camera,Buffers\""));
    EXPECT_THAT(kru::launch::ExportRegistry(kHostKey), HasSubstr("\"RunResourceExperts\"=dword:00000000"));
    EXPECT_THAT(kru::launch::ExportRegistry("HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick"), Not(HasSubstr("Leftover")));
}

TEST_F(StateFolderTest, SeedCreatesAMissingStateFolder) {
    // Two levels are missing here, new and new/state, so seeding has to create the parents as
    // well.
    const StateFolder state(Slash(state_.path(), "new/state"));
    SeedState(state, Demo());
    EXPECT_NO_THROW(state.Check());
    EXPECT_TRUE(fs::exists(state.Boards()));
}

TEST_F(StateFolderTest, AnIncompleteDemoTouchesNothing) {
    kru::test::ScratchFolder demo;
    demo.Write("boards.ini", "[board0]\n");  // no data/, no registry.reg
    state_.Write("database.json", "{}");
    try {
        // The target holds only database.json, which is a state entry, so the target itself gives
        // no cause to refuse. The message must name the demo's path, which ties the refusal to the
        // source.
        SeedState(StateFolder(state_.path()), demo.path());
        ADD_FAILURE() << "seeded from an incomplete demo";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr(demo.path()));
    }
    EXPECT_EQ(state_.Read("database.json"), "{}");
}

TEST_F(StateFolderTest, CheckNamesAFolderThatIsMissingOrAFileOrNotAStateFolder) {
    const std::string file = state_.Write("plain", "x");
    kru::test::ScratchFolder empty;
    // The last path is the scratch folder itself, which holds only the file named plain and no
    // marker. An empty folder is refused here too, although SeedState accepts one as a target:
    // Check asks for a state that is already there.
    for (const std::string& path : {Slash(state_.path(), "absent"), file, empty.path(), state_.path()}) {
        SCOPED_TRACE(path);
        try {
            StateFolder(path).Check();
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(path));
        }
    }
    // The marker alone turns the verdict: the file plain is still in the folder, and the marker
    // has no content.
    state_.Write("consolux-state", "");
    EXPECT_NO_THROW(StateFolder(state_.path()).Check());
}

// What reset may never do: empty a folder that is not a state folder, copy a
// machine into itself or out of the state it replaces, or bring in what a
// link points at. Each is refused before anything changes.
TEST_F(StateFolderTest, ResetRefusesFoldersThatAreNotItsOwn) {
    kru::test::ScratchFolder outside;
    outside.Write("secret", "outside");
    // Builds a full copy of the demo in the folder and returns the path, so that a table row can
    // make its machine and name it in one expression. Those copies are made while the table is
    // filled, before the first row runs.
    const auto machine = [](const std::string& folder) {
        fs::create_directories(Slash(folder, "data"));
        fs::copy(Demo(), folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        return folder;
    };
    // The project has a data folder, as a state would, but notes.txt is not a state entry. A check
    // that looked only for familiar names would take this folder for a state and empty it.
    const std::string project = Slash(state_.path(), "project");
    fs::create_directories(Slash(project, "data"));
    kru::launch::WriteWholeFile(Slash(project, "notes.txt"), "mine");
    kru::launch::WriteWholeFile(Slash(project, "data/results.csv"), "1,2");
    const std::string seeded = Slash(state_.path(), "seeded");
    SeedState(StateFolder(seeded), Demo());
    const std::string holder = machine(Slash(state_.path(), "holder"));
    const std::string linked = machine(Slash(state_.path(), "linked"));
    // The error code overload does not throw where links cannot be made. The code is kept so that
    // the loop can skip the one row that needs the link.
    std::error_code noLinks;
    fs::create_directory_symlink(outside.path(), Slash(linked, "data/elsewhere"), noLinks);

    const struct {
        const char* row;
        std::string state;
        std::string from;
        const char* mention;
    } rows[] = {
        {"a folder with files and no marker", project, Demo(), "not a state folder"},
        {"from the state folder itself", seeded, seeded, "one holds the other"},
        {"from inside the state folder", seeded, machine(Slash(seeded, "machine")), "one holds the other"},
        {"into a state folder inside the machine", Slash(holder, "state"), holder, "one holds the other"},
        {"from the same folder by another name", seeded, Slash(seeded, "data/.."), "one holds the other"},
        {"a machine holding a link", Slash(state_.path(), "fresh"), linked, "link"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        if (std::string(row.row) == "a machine holding a link" && noLinks) continue;  // no links here
        // The listing holds paths only, so it catches entries made or removed but not changed
        // contents; the two reads after the loop cover those for the files that matter. The
        // iterator does not follow directory links by default, so the outside folder is not
        // listed.
        std::vector<std::string> before;
        for (const auto& entry : fs::recursive_directory_iterator(state_.path()))
            before.push_back(entry.path().string());
        const std::string registry = kru::launch::ExportRegistry(kDriverKey);
        try {
            SeedState(StateFolder(row.state), row.from);
            ADD_FAILURE() << "seeded";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(row.mention));
        }
        std::vector<std::string> after;
        for (const auto& entry : fs::recursive_directory_iterator(state_.path()))
            after.push_back(entry.path().string());
        EXPECT_EQ(before, after) << "an entry was made or removed";
        EXPECT_EQ(registry, kru::launch::ExportRegistry(kDriverKey));
    }
    EXPECT_EQ(kru::launch::ReadWholeFile(Slash(project, "data/results.csv")), "1,2");
    EXPECT_EQ(outside.Read("secret"), "outside");
}

// A state folder seeded before the marker existed holds only the state's
// entries: it is still one, and the next reset marks it.
TEST_F(StateFolderTest, AnUnmarkedFolderOfStateEntriesIsAStateFolder) {
    const StateFolder state(state_.path());
    SeedState(state, Demo());
    // Without the marker, the verdict rests on the names alone. The lock, log and mutex files
    // written next must count as state entries, or a state that had been in use would be taken for
    // foreign.
    fs::remove(fs::path(state.Marker()));
    state_.Write("database.json", "{}");
    state_.Write("registry.reg.lock", "");
    state_.Write("registry.reg.log", "");
    state_.Write("registry.reg.mutex.pixo-board-map", "0");
    EXPECT_EQ(StateFolder::Kind::kUnmarked, state.Examine());
    EXPECT_NO_THROW(state.Check());
    SeedState(state, Demo());
    EXPECT_EQ(StateFolder::Kind::kMarked, state.Examine());
    state_.Write("notes.txt", "mine");
    EXPECT_EQ(StateFolder::Kind::kMarked, state.Examine()) << "a marked folder may hold more";
    // The contents are the same as a moment ago except for the marker. Now notes.txt decides, and
    // the folder is no longer accepted.
    fs::remove(fs::path(state.Marker()));
    EXPECT_EQ(StateFolder::Kind::kForeign, state.Examine());
}

// A machine's registry.reg in the version 5 UTF-16 form, with characters
// code page 1252 lacks in the driver's key and in a key beside the
// module's: reset takes the file as it is, and a load and a save around a
// change (into and out of the registry under Wine, the hive in place
// natively) keep its form, its characters and the other key.
TEST_F(StateFolderTest, TheRegistryFileKeepsItsFormCharactersAndOtherKeys) {
    kru::test::ScratchFolder machine;
    fs::copy(Demo(), machine.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::string demo = kru::launch::ReadWholeFile(Demo() + "/registry.reg");
    demo.erase(std::remove(demo.begin(), demo.end(), '\r'), demo.end());  // EncodeForm writes the CR LF
    // Everything from the first line feed on is kept, so only the demo's header line is exchanged
    // for the version 5 one.
    std::string text = "Windows Registry Editor Version 5.00" + demo.substr(demo.find('\n'));
    const std::string configuration = "[" + std::string(kDriverKey) + "\\2.1\\Configuration]\n";
    // The new value goes right behind the key's header line and so belongs to that key. This needs
    // the demo to hold the header exactly as spelled, ending in a bare line feed, which is why the
    // carriage returns were removed first.
    text.insert(text.find(configuration) + configuration.size(), "\"Gr\u00fc\u00dfe \u03a9\"=\"\u03a9 \u20ac\"\n");
    text += "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Elsewhere \u03a9]\n\"name \u03a9\"=\"wert \u03a9\"\n";
    const std::string file = kru::regtext::EncodeForm(text, kru::regtext::Form::kVersion5Utf16);
    machine.Write("registry.reg", file);
    const StateFolder state(Slash(state_.path(), "state"));

    SeedState(state, machine.path());
    EXPECT_EQ(file, kru::launch::ReadWholeFile(state.Hive())) << "reset did not take the file as it is";

    // The load must come before the import and the save after it. The added value then reaches the
    // file only by way of the registry, together with all that was loaded.
    state.LoadMachine();
    std::string error;
    ASSERT_TRUE(kru::launch::ImportRegistryText("REGEDIT4\n\n" + configuration + "\"sn c0ffee\"=\"img1\"\n", error))
        << error;
    state.SaveMachine();
    kru::regtext::Document saved;
    ASSERT_TRUE(kru::regtext::Parse(kru::launch::ReadWholeFile(state.Hive()), saved, error)) << error;
    EXPECT_EQ(kru::regtext::Form::kVersion5Utf16, saved.form);
    const std::string keys = kru::regtext::FormatKeys(saved);
    EXPECT_THAT(keys, HasSubstr("\"Gr\u00fc\u00dfe \u03a9\"=\"\u03a9 \u20ac\""));
    EXPECT_THAT(keys, HasSubstr("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Elsewhere \u03a9]\n\"name \u03a9\"=\"wert \u03a9\""));
    EXPECT_THAT(keys, HasSubstr("\"sn c0ffee\"=\"img1\""));
    // The test never writes this value. It comes from the demo's file, and shows that adding a
    // value to the key did not push out those already there.
    EXPECT_THAT(keys, HasSubstr("\"sn a1b2c3\"=\"img0\""));
}

TEST(StateFolderLayout, EntriesSitInTheFolderWithoutADoubledSeparator) {
    const StateFolder state("base/");
    EXPECT_EQ(state.folder(), "base");
    for (const std::string& entry : {state.Database(), state.Boards(), state.Data(), state.Windows(), state.Hive()}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(entry.rfind("base", 0), 0u);
        // The folder name base is four characters long, so the first separator must sit at index
        // 4, and the search from index 5 must find no second one. That rules out both a doubled
        // separator and a deeper path, with either kind of slash.
        EXPECT_EQ(entry.find_first_of("/\\"), 4u);
        EXPECT_EQ(entry.find_first_of("/\\", 5), std::string::npos);
    }
    EXPECT_THAT(state.Database(), HasSubstr("database.json"));
    EXPECT_THAT(state.Hive(), HasSubstr("registry.reg"));
}

}  // namespace
}  // namespace kru::consolux
