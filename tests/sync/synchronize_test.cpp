// The synchronisation pass through the module itself, as a host runs it:
// kruCreateResourceExpert, SetConfiguration, Refresh with kind 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "boards/model_table.h"
#include "debug_capture.h"
#include "explorer/database/text_format.h"
#include "host_fixture.h"
#include "hostdb/ids.h"
#include "explorer/launch/module_host.h"
#include "explorer/launch/scoped_env.h"
#include "platform/paths.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scratch_registry.h"
#include "platform/winapi.h"
#include "tests/support/test_folders.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using kru::test::HostFixture;
using kru::test::DebugCapture;

namespace {

// A pass writes these lines in this order, with a line for each added interface and the like
// between the last two. kFinished appears only when the closing commit of the configuration
// succeeded.
const char kStart[] = "PIXO KORU: Synchronizing to current config.\n";
const char kRemoving[] = "PIXO KORU: Removing current entries.\n";
const char kAdding[] = "PIXO KORU: Adding current config.\n";
const char kFinished[] = "PIXO KORU: Finished adding interfaces.\n";

class SynchronizeTest : public HostFixture {
protected:
    void SetUp() override {
        environment.Set("PIXO_BOARDS", std::nullopt);
        environment.Set("PIXO_DATA_DIR", scratch.path());
        environment.Set("KRU_WINDIR", scratch.path());
        try {
            host = std::make_unique<kru::launch::ModuleHost>(kru::test::BuildFolder() + "/ktPIXOe.kre");
        } catch (const std::runtime_error& failure) {
            FAIL() << failure.what();
        }
        ASSERT_EQ(host->CreateExpert(), S_OK);
        ASSERT_EQ(host->SetConfiguration(db.configuration()), S_OK);
    }
    void TearDown() override {
        // The expert holds no reference of its own once the host lets go.
        if (host) {
            EXPECT_EQ(host->ReleaseExpert(), 0u);
        }
        HostFixture::TearDown();
    }

    // Clears the recorded calls and debug lines first, so what a test reads afterwards belongs to
    // the latest pass alone. Anything needed from an earlier pass must be copied before the next
    // call.
    HRESULT Refresh() {
        db.ClearCalls();
        debug.clear();
        return host->Refresh();
    }

    // Boards as the board-access stand-in reads them: serial and model code.
    void Boards(const std::vector<std::pair<uint32_t, uint32_t>>& boards) {
        std::ostringstream text;
        for (size_t i = 0; i < boards.size(); ++i) {
            // Serial numbers are written in decimal, so 0x80000001 appears in the file as
            // 2147483649.
            text << "[board" << i << "]\nserial = " << boards[i].first << "\npciid = " << ModelPciId(boards[i].second)
                 << "\nrevision = 2\n";
        }
        // Each call replaces the whole list of boards; the next pass reads the new file.
        environment.Set("PIXO_BOARDS", scratch.Write("boards.ini", text.str()));
    }

    // The database with object numbers replaced by creation positions, so
    // that two passes compare equal when they made the same objects.
    std::string Shape() const {
        const std::vector<kru::host::ObjectView> all = db.objects();
        std::map<uint32_t, size_t> position;
        // The map is filled completely before any line is written, because an object may refer to
        // one that comes later in the list. Objects numbered 7 and 9 become 0 and 1, and so do
        // their successors numbered 12 and 15.
        for (size_t i = 0; i < all.size(); ++i) position[all[i].number] = i;
        std::ostringstream out;
        for (const kru::host::ObjectView& view : all) {
            out << kru::host::FormatGuid(view.type) << (view.committed ? " committed" : " changed");
            for (const auto& p : view.i32) out << " " << kru::host::FormatHex(p.first) << "=" << p.second;
            for (const auto& p : view.u32) out << " " << kru::host::FormatHex(p.first) << "=" << p.second;
            for (const auto& p : view.text)
                out << " " << kru::host::FormatHex(p.first) << "=" << kru::host::Utf16ToUtf8(p.second);
            for (const auto& p : view.reference)
                out << " " << kru::host::FormatHex(p.first) << "->" << position[p.second];
            for (const auto& p : view.references) {
                out << " " << kru::host::FormatHex(p.first) << "=[";
                for (uint32_t n : p.second) out << position[n] << ",";
                out << "]";
            }
            out << "\n";
        }
        return out.str();
    }

    kru::launch::ScopedEnv environment;
    kru::test::ScratchFolder scratch;
    kru::test::ScratchRegistry registry;
    DebugCapture debug;
    // Declared last so that it is destroyed first, while the debug capture, registry, scratch
    // folder and environment are still in place.
    std::unique_ptr<kru::launch::ModuleHost> host;
};

TEST_F(SynchronizeTest, EmptyDatabaseAndNoBoards) {
    EXPECT_EQ(Refresh(), S_OK);
    EXPECT_THAT(debug.texts(), ElementsAre(kStart, kRemoving, kAdding, kFinished));
    // With nothing to find, the first Next already ends the removal stage, so no object is
    // fetched, yet the configuration is still committed.
    EXPECT_THAT(Calls(),
                ElementsAre("IkruConfiguration::CreateObjectQuery#0", "IkruQuery::AddI32Term#0",
                            "IkruConfiguration::EnumObjects#0", "IkruEnumID::Next#0", "IkruConfiguration::Commit#0"));
    // The arguments are compared as recorded text with literal values, so a changed constant in
    // the code shows up here even if the names still match.
    EXPECT_THAT(CallsOf("IkruConfiguration::CreateObjectQuery"),
                ElementsAre("0 type={8C6D7764-AF4F-11D3-8C20-0050049FD5A6} arg1=1 arg2=0"));
    EXPECT_THAT(CallsOf("IkruQuery::AddI32Term"), ElementsAre("0 tag=0x5AC0000E value=1"));
    EXPECT_THAT(CallsOf("IkruEnumID::Next"), ElementsAre("0 count=1"));
    EXPECT_THAT(db.objects(), IsEmpty());
}

TEST_F(SynchronizeTest, EarlierInterfaceGoesWithItsChannelsUnmarkedObjectsStay) {
    std::vector<uint32_t> channels;
    const uint32_t earlier = AddEarlierInterface(4, &channels);
    const uint32_t unmarked = db.AddObject(InterfaceObjectType);
    const uint32_t itsChannel = db.AddObject(ChannelObjectType);
    db.Link(unmarked, itsChannel);
    const uint32_t markedChannel = db.AddObject(ChannelObjectType);
    // This channel has the mark but not the interface type, while the object in `unmarked` has the
    // type but not the mark. Both must stay, so the search has to require the two together.
    db.SetI32(markedChannel, kTagInterfaceMark, 1);
    db.CommitAll();

    EXPECT_EQ(Refresh(), S_OK);

    EXPECT_FALSE(Exists(earlier));
    for (uint32_t channel : channels) {
        EXPECT_FALSE(Exists(channel));
    }
    EXPECT_TRUE(Exists(unmarked));
    // The object must keep its links too, not merely exist.
    EXPECT_THAT(Array(unmarked, kTagReferences), ElementsAre(itsChannel));
    EXPECT_TRUE(Exists(markedChannel));
    for (const kru::host::ObjectView& view : db.objects()) {
        EXPECT_TRUE(view.committed) << view.number;
    }
    EXPECT_EQ(Calls().back(), "IkruConfiguration::Commit#0");
    EXPECT_THAT(debug.texts(), ElementsAre(kStart, kRemoving, kAdding, kFinished));
}

TEST_F(SynchronizeTest, FailingCommitLeavesThePassWithEFail) {
    AddEarlierInterface(1);
    Fault("IkruConfiguration::Commit@1=0x80047777");
    // The host's own code does not come through: a failed commit is reported as E_FAIL, and the
    // closing debug line is missing.
    EXPECT_EQ(Refresh(), E_FAIL);
    EXPECT_THAT(debug.texts(), ElementsAre(kStart, kRemoving, kAdding));
}

// Every failure of the removal stage ends only that stage: no message, the
// adding stage and the commit still run.
TEST_F(SynchronizeTest, RemovalFailuresEndOnlyTheRemovalStage) {
    const struct {
        const char* fault;
        // Objects are fetched and removed one at a time as the search yields them. When the second
        // Next or GetObject fails, the first tree is therefore already gone and the second is
        // never reached.
        bool firstGone;
        bool secondGone;
    } cases[] = {
        {nullptr, true, true},
        {"IkruConfiguration::CreateObjectQuery@1", false, false},
        {"IkruQuery::AddI32Term@1", false, false},
        {"IkruConfiguration::EnumObjects@1", false, false},
        {"IkruEnumID::Next@1", false, false},
        {"IkruEnumID::Next@2", true, false},
        {"IkruConfiguration::GetObject@1", false, false},
        {"IkruConfiguration::GetObject@2", true, false},
        // Inside the first tree: that tree stays in part, the next one goes.
        {"IkruConfiguration::RemoveObject@1", false, true},
        {"IkruObject::GetReferenceArray@1", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "no failure");
        const uint32_t first = AddEarlierInterface(2);
        const uint32_t second = AddEarlierInterface(1);
        // The row with a null fault is the control: both trees go when nothing fails.
        if (c.fault) Fault(std::string(c.fault) + "=0x80047777");
        EXPECT_EQ(Refresh(), S_OK);
        db.ClearFaults();
        EXPECT_EQ(!Exists(first), c.firstGone);
        EXPECT_EQ(!Exists(second), c.secondGone);
        // The commit is the last call in every row, whatever the removal stage ran into.
        EXPECT_EQ(LastCall().method, "IkruConfiguration::Commit");
        EXPECT_THAT(debug.texts(), ElementsAre(kStart, kRemoving, kAdding, kFinished));
        EXPECT_EQ(db.outstandingReferences(), 0);
        // Whatever stayed is cleared out for the next row.
        for (const kru::host::ObjectView& view : db.objects()) {
            if (view.type != kru::host::HardwareObjectType) db.RemoveObject(view.number);
        }
    }
}

TEST_F(SynchronizeTest, BoardsAreEnteredInSerialOrderAndReplacedByTheNextPass) {
    // 0x80000001 sorts first: serial numbers compare as signed numbers.
    Boards({{0x100, 0}, {0x80000001u, 7}});
    AddEarlierInterface(4);

    EXPECT_EQ(Refresh(), S_OK);
    const auto interfaces = OfType(InterfaceObjectType);
    ASSERT_EQ(interfaces.size(), 2u);
    // Read as signed, 0x80000001 is -2147483647 and comes before 0x100, which is 256, although its
    // board is second in the file.
    EXPECT_EQ(interfaces[0].u32.at(kTagSerialNumber), 0x80000001u);
    EXPECT_EQ(interfaces[1].u32.at(kTagSerialNumber), 0x100u);
    EXPECT_EQ(interfaces[0].references.at(kTagReferences).size(), 1u);
    EXPECT_EQ(interfaces[1].references.at(kTagReferences).size(), 4u);
    for (const kru::host::ObjectView& object : interfaces) {
        for (uint32_t channel : object.references.at(kTagReferences)) {
            EXPECT_THAT(Array(channel, kTagReferencedBy), ElementsAre(object.number));
        }
    }
    // One channel for the first interface and four for the second make five. The four channels of
    // the earlier interface must be gone, or there would be nine.
    EXPECT_EQ(OfType(ChannelObjectType).size(), 5u);
    const std::string once = Shape();

    EXPECT_EQ(Refresh(), S_OK);
    // Equal shapes show that the second pass made the same objects again. The loop below shows
    // that they are new ones, as the old numbers no longer exist.
    EXPECT_EQ(Shape(), once);
    for (const kru::host::ObjectView& object : interfaces) {
        EXPECT_FALSE(Exists(object.number));
    }
    const std::vector<std::string> texts = debug.texts();
    // Stops the test before the fixed positions below are read from a list that is too short.
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], kStart);
    EXPECT_EQ(texts[1], kRemoving);
    EXPECT_EQ(texts[2], kAdding);
    EXPECT_EQ(texts[3], "PIXO KORU: Adding interface\n");
    EXPECT_EQ(texts.back(), kFinished);
}

TEST_F(SynchronizeTest, FailingBoardIsSkippedAndTheNextOneAdded) {
    Boards({{0x100, 0}, {0x200, 7}});
    // Boards are entered in serial order, so the first CreateInstance belongs to board 0x100 and
    // only that one fails.
    Fault("IkruConfiguration::CreateInstance@1=0x80047777");
    EXPECT_EQ(Refresh(), S_OK);
    const auto interfaces = OfType(InterfaceObjectType);
    ASSERT_EQ(interfaces.size(), 1u);
    EXPECT_EQ(interfaces[0].u32.at(kTagSerialNumber), 0x200u);
    const std::vector<std::string> texts = debug.texts();
    // The failure must be handled for the one board, without reaching the message for an unknown
    // error.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "PIXO KORU: Unknown error adding interfaces.\n"), 0);
    EXPECT_EQ(texts.back(), kFinished);
}

// The embedded demo machine refreshed twice: the whole outcome (both
// databases, registry, interface files, pixoconf.ini, debug lines) is the
// recorded one on both targets. The first pass gives new boards bare names
// that open no file, so the second one names their cameras; from then on a
// pass removes what the one before made and makes the same again.
TEST_F(SynchronizeTest, DemoMachineGivesTheRecordedOutcomeOnBothTargets) {
    const std::string demo = kru::test::SourceFolder() + "/demo";
    std::string error;
    ASSERT_TRUE(kru::launch::ImportRegistryFile(demo + "/registry.reg", error)) << error;
    environment.Set("PIXO_BOARDS", demo + "/boards.ini");
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(demo + "/data")) {
        const std::string name = entry.path().filename().string();
        scratch.Write(name, kru::launch::ReadWholeFile(entry.path().string()));
        files.push_back(name);
    }
    std::sort(files.begin(), files.end());

    EXPECT_EQ(Refresh(), S_OK);
    const std::string once = Shape();
    std::string outcome = "[database]\n" + once;
    for (const std::string& text : debug.texts()) outcome += "[debug] " + text;

    EXPECT_EQ(Refresh(), S_OK);
    const std::string twice = Shape();
    outcome += "[database again]\n" + twice;
    for (const std::string& text : debug.texts()) outcome += "[debug again] " + text;

    EXPECT_EQ(Refresh(), S_OK);
    EXPECT_EQ(Shape(), twice);

    outcome += "[registry]\n" + registry.Export("HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick") +
               registry.Export("HKEY_CURRENT_USER\\Software\\Harnwick");
    for (const std::string& name : files) outcome += "[file " + name + "]\n" + scratch.Read(name);
    char windows[260] = {};
    ASSERT_NE(GetWindowsDirectoryA(windows, sizeof windows), 0u);
    outcome += "[pixoconf.ini]\n" +
               kru::launch::ReadWholeFile(std::string(windows) + kru::platform::PathSeparator() + "pixoconf.ini");
    // Line ends as the registry export and the drivers write them on this
    // target do not count.
    outcome.erase(std::remove(outcome.begin(), outcome.end(), '\r'), outcome.end());

    const std::string recorded = kru::test::SourceFolder() + "/tests/sync/demo_refresh.expected";
    std::string expected;
    try {
        expected = kru::launch::ReadWholeFile(recorded);
    } catch (const std::exception&) {}
    expected.erase(std::remove(expected.begin(), expected.end(), '\r'), expected.end());
    if (outcome != expected) kru::launch::WriteWholeFile(kru::test::BuildFolder() + "/demo_refresh.actual", outcome);
    EXPECT_EQ(outcome, expected) << "actual outcome written to demo_refresh.actual in the build folder";
}

}  // namespace
