#include "explorer/consolux/refresh_report.h"

#include "boards/model_table.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kru::consolux {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One board as a test describes it. The texts are UTF-16 literals, so the pointers stay good for
// the whole run.
struct Board {
    uint32_t serial;
    const char16_t* displayName;
    const char16_t* interfaceName;
    uint32_t pciId;
};

// A machine before a refresh (its map) and the host's objects after it,
// made as the module makes them: one interface object per board with its
// hardware object.
class RefreshReportTest : public ::testing::Test {
protected:
    void Enter(const std::vector<Board>& boards) {
        for (const Board& board : boards) {
            const uint32_t number = db_->AddObject(InterfaceObjectType);
            const uint32_t hardware = db_->object(number)->hardware;
            db_->SetText(number, kTagDisplayName, board.displayName);
            db_->SetU32(number, kTagSerialNumber, board.serial);
            db_->SetU32(number, kTagModelCode, FindModelByPciId(board.pciId).modelCode);
            db_->SetText(number, kTagInterfaceName, board.interfaceName);
            db_->SetU32(hardware, kTagChannelIndex, board.serial);
            db_->SetU32(hardware, kTagSerialNumber, board.pciId);
        }
        after_.objects = db_->objects();
    }

    // The result is fixed at S_OK; a test that needs another one sets it on the returned report.
    RefreshReport Report(const std::vector<std::string>& lines = {}) {
        return BuildRefreshReport(before_, after_, lines, S_OK);
    }

    std::unique_ptr<kru::host::Database> db_ = std::make_unique<kru::host::Database>();
    MachineView before_, after_;
};

kru::regtext::Value StringValue(const std::string& name, const std::string& text) {
    kru::regtext::Value value;
    value.name = name;
    value.type = kru::regtext::kString;
    value.data.assign(text.begin(), text.end());
    value.data.push_back(0);
    return value;
}

std::string InterfaceFile(uint32_t type, uint32_t serial) {
    char text[96];
    std::snprintf(text, sizeof text, "[interface]\ntype = 0x%x\nserial = 0x%08X\n", static_cast<unsigned>(type),
                  static_cast<unsigned>(serial));
    return text;
}

// Each naming rule of the module as a row: the machine before the refresh,
// the name the module gave (as its interface object carries it), and the
// reason the report gives, which is the module's own (its naming replayed).
TEST_F(RefreshReportTest, GivesTheModulesReasonForEachName) {
    const char kMapNotRead[] =
        "PIXO KORU: The board map could not be read: the boards are entered under names of this refresh, and the "
        "map, the interface files and pixoconf.ini are left as they are.";
    const char kNoLock[] =
        "PIXO KORU: Going on without the board map lock: the map, the interface files and pixoconf.ini are left "
        "as they are.";
    struct Row {
        const char* label;
        std::vector<kru::regtext::Value> map;
        std::map<std::string, std::string> files;
        std::optional<std::string> pixoconf;
        std::vector<std::string> lines;
        std::vector<Board> boards;  // as the module entered them
        std::vector<NameSource> sources;
        std::vector<std::string> reasons;
    };
    const std::vector<Row> rows = {
        {"stored, and its file opened",
         {StringValue("sn a1", "img0")},
         {{"img0.iid", InterfaceFile(1, 0xA1)}},
         {},
         {},
         {{0xA1, u"PIXO PCI-2410 : img0", u"img0.iid", 0xA0001E6D}},
         {NameSource::kStored},
         {"the map held img0 and img0.iid opened"}},
        {"img0 and IMG0: the second is held by another board, without opening a file",
         {StringValue("sn 5", "img0"), StringValue("sn 6", "IMG0")},
         {{"img0.iid", InterfaceFile(1, 5)}},
         {},
         {},
         {{5, u"PIXO PCI-2410 : img0", u"img0.iid", 0xA0001E6D}, {6, u"PIXO PCI-2410 : img1", u"img1", 0xA0001E6D}},
         {NameSource::kStored, NameSource::kRenamed},
         {"the map held img0 and img0.iid opened", "the map held IMG0, which another board holds: named afresh"}},
        {"an entry spelt in upper case is read; its file did not open",
         {StringValue("sn A1B2", "img4")},
         {},
         {},
         {},
         {{0xA1B2, u"PIXO PCI-2410 : img0", u"img0", 0xA0001E6D}},
         {NameSource::kRenamed},
         {"the map held img4, whose img4.iid did not open: named afresh"}},
        {"no entry, and the emptied entry of an earlier refresh",
         {StringValue("sn e5", "")},
         {},
         {},
         {},
         {{0xD4, u"PIXO PCI-2250 : img0", u"img0", 0xA0071E6D}, {0xE5, u"Unknown : img1", u"img1", 0x12345678}},
         {NameSource::kNew, NameSource::kRenamed},
         {"no map entry: the first free name", "the map held an empty name, whose .iid did not open"}},
        {"taken back from the last record",
         {},
         {{"img3.iid", InterfaceFile(1, 0xA1)}},
         std::string("[LastInterface]\nimg0=161,img3.iid\nimg1=178,img2\n"),
         {},
         {{0xA1, u"PIXO PCI-2410 : img3", u"img3.iid", 0xA0001E6D},
          {0xB2, u"PIXO PCI-2211 : img2", u"img2", 0xA0021E6D}},
         {NameSource::kTakenBack, NameSource::kTakenBack},
         {"pixoconf.ini's LastInterface section gave img3 back and img3.iid opened",
          "pixoconf.ini's LastInterface section gave img2 back"}},
        {"a free name whose file records another installed board is passed over",
         {},
         {{"img0.iid", InterfaceFile(2, 0xB2)}},
         {},
         {},
         {{0xA1, u"PIXO PCI-2410 : img1", u"img1", 0xA0001E6D}, {0xB2, u"PIXO PCI-2211 : img0", u"img0", 0xA0021E6D}},
         {NameSource::kNew, NameSource::kNew},
         {"no map entry", "no map entry"}},
        {"the map could not be read",
         {StringValue("sn a1", "img0")},
         {{"img0.iid", InterfaceFile(1, 0xA1)}},
         {},
         {kMapNotRead},
         {{0xA1, u"PIXO PCI-2410 : img1", u"img1", 0xA0001E6D}},
         {NameSource::kPassOnly},
         {"the map could not be read"}},
        {"without the lock",
         {},
         {},
         std::string("[LastInterface]\nimg0=161,img3\n"),
         {kNoLock},
         {{0xA1, u"PIXO PCI-2410 : img0", u"img0", 0xA0001E6D}},
         {NameSource::kPassOnly},
         {"without the board map lock"}},
        {"a name the replay does not give: a change under the refresh",
         {StringValue("sn a1", "img0")},
         {{"img0.iid", InterfaceFile(1, 0xA1)}},
         {},
         {},
         {{0xA1, u"PIXO PCI-2410 : img2", u"img2", 0xA0001E6D}},
         {NameSource::kUnknown},
         {"gives img0.iid: something changed under the refresh"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        db_ = std::make_unique<kru::host::Database>();
        before_ = MachineView();
        before_.configurationValues = row.map;
        before_.dataFiles = row.files;
        before_.pixoconf = row.pixoconf;
        Enter(row.boards);
        const RefreshReport report = Report(row.lines);
        ASSERT_EQ(report.boards.size(), row.sources.size());
        for (size_t i = 0; i < row.sources.size(); ++i) {
            EXPECT_EQ(NameSourceWord(report.boards[i].nameSource), std::string(NameSourceWord(row.sources[i]))) << i;
            EXPECT_THAT(report.boards[i].nameReason, HasSubstr(row.reasons[i])) << i;
        }
    }
}

// An object that lost its properties to a failing host call has no name to
// tell; the others still get theirs.
TEST_F(RefreshReportTest, AnObjectWithoutItsPropertiesHasNoReason) {
    Enter({{0xA1, u"PIXO PCI-2410 : img0", u"img0", 0xA0001E6D}});
    db_->AddObject(InterfaceObjectType);
    after_.objects = db_->objects();
    const RefreshReport report = Report();
    ASSERT_EQ(report.boards.size(), 2u);
    EXPECT_EQ(report.boards[0].nameSource, NameSource::kNew);
    EXPECT_EQ(report.boards[0].model, "PIXO PCI-2410");
    EXPECT_EQ(report.boards[0].pciId, 0xA0001E6Du);
    EXPECT_EQ(report.boards[1].nameSource, NameSource::kUnknown);
    EXPECT_THAT(report.boards[1].nameReason, HasSubstr("lacks"));
}

// The module's lines: the pass's own before the first board, each board's
// from its "Adding interface" on, the pass's closing lines apart; lines of
// a board that left no object stay with the pass.
TEST_F(RefreshReportTest, GroupsTheDebugLinesUnderTheirBoards) {
    // Each "Adding interface" starts a new group. The third one belongs to a board that failed, so
    // there are three groups for the two objects entered below.
    const std::vector<std::string> lines = {
        "PIXO KORU: Synchronizing to current config.",
        "PIXO KORU: Adding current config.",
        "PIXO KORU: Adding interface",
        "PIXO KORU:     Failed to open interface",
        "PIXO KORU: Finished adding channels",
        "PIXO KORU: Adding interface",
        "PIXO KORU:     Invalid camera info",
        "PIXO KORU: Adding interface",
        "PIXO KORU: Unknown error configuring channels",
        "PIXO KORU: Finished adding interfaces.",
    };
    Enter({{1, u"A : img0", u"img0", 1}, {2, u"B : img1", u"img1", 2}});
    const RefreshReport report = Report(lines);
    ASSERT_EQ(report.boards.size(), 2u);
    // Both lines come before the first "Adding interface", so no board can claim them.
    EXPECT_THAT(report.linesBeforeBoards,
                ElementsAre("PIXO KORU: Synchronizing to current config.", "PIXO KORU: Adding current config."));
    EXPECT_THAT(report.boards[0].debugLines,
                ElementsAre("PIXO KORU: Adding interface", "PIXO KORU:     Failed to open interface",
                            "PIXO KORU: Finished adding channels"));
    EXPECT_THAT(report.boards[1].debugLines,
                ElementsAre("PIXO KORU: Adding interface", "PIXO KORU:     Invalid camera info"));
    // The group without an object keeps its own opening line and is followed by the pass's closing
    // line, all in the order they were printed.
    EXPECT_THAT(report.linesAfterBoards,
                ElementsAre("PIXO KORU: Adding interface", "PIXO KORU: Unknown error configuring channels",
                            "PIXO KORU: Finished adding interfaces."));
}

TEST_F(RefreshReportTest, TellsWhatChangedOutsideTheDatabase) {
    // Entries are compared by name, not by data. "sn 1" is the same on both sides and must not be
    // listed, while img2 moving from "sn 3" to "sn 4" counts as one removal and one addition.
    before_.configuration = {{"\"sn 1\"", "\"img0\""}, {"\"sn 2\"", "\"img1\""}, {"\"sn 3\"", "\"img2\""}};
    after_.configuration = {{"\"sn 1\"", "\"img0\""}, {"\"sn 2\"", "\"\""}, {"\"sn 4\"", "\"img2\""}};
    before_.hostFlag = "dword:00000000";
    after_.hostFlag = "dword:00000001";
    // The view before the refresh gets no pixoconf text, which the report must show as a missing
    // file.
    after_.pixoconf = "[LastInterface]\nimg0=1,img0.iid\n";
    // The two files spell their numbers differently, 0x5 against 0x00000001. The report holds
    // parsed numbers and prints them with eight hex digits, so 0x5 appears as 0x00000005.
    before_.dataFiles = {{"img0.iid", "[interface]\ntype = 0x1\nserial = 0x5\n"}, {"same.iid", "x"}};
    after_.dataFiles = {{"img0.iid", "[interface]\ntype = 0x1\nserial = 0x00000001\nserial_copy = 0x1\n"},
                        {"same.iid", "x"},
                        {"img9.iid", "[interface]\ntype = 0x1\nserial = 0x9\n"}};
    const RefreshReport report = Report();

    // The entries are expected in name order, whatever kind of change each one is.
    ASSERT_EQ(report.registry.size(), 3u);
    const struct {
        const char* name;
        // An absent value means the entry did not exist on that side: no before is an addition, no
        // after is a removal. An entry emptied to "" still exists, so it counts as changed.
        std::optional<std::string> before, after;
    } rows[] = {
        {"\"sn 2\"", "\"img1\"", "\"\""},
        {"\"sn 3\"", "\"img2\"", std::nullopt},
        {"\"sn 4\"", std::nullopt, "\"img2\""},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(report.registry[i].name, rows[i].name);
        EXPECT_EQ(report.registry[i].before, rows[i].before);
        EXPECT_EQ(report.registry[i].after, rows[i].after);
    }
    ASSERT_EQ(report.files.size(), 2u);  // the unchanged file is not listed
    EXPECT_EQ(report.files[0].name, "img0.iid");
    EXPECT_FALSE(report.files[0].created);
    EXPECT_EQ(report.files[0].serial, 1u);
    EXPECT_EQ(report.files[0].serialBefore, 5u);
    EXPECT_EQ(report.files[0].serialCopy, 1u);
    // The old file had no serial_copy line, which must stay distinct from a copy of zero.
    EXPECT_EQ(report.files[0].serialCopyBefore, std::nullopt);
    EXPECT_TRUE(report.files[1].created);

    const std::string text = FormatRefreshReport(report);
    EXPECT_THAT(text, HasSubstr("  changed  \"sn 2\"=\"img1\" -> \"\"\n"));
    EXPECT_THAT(text, HasSubstr("  removed  \"sn 3\"=\"img2\"\n"));
    EXPECT_THAT(text, HasSubstr("Host flag RunResourceExperts: 0 -> 1\n"));
    EXPECT_THAT(text, HasSubstr("  before: (no file)\n  after:\n    [LastInterface]\n    img0=1,img0.iid\n"));
    EXPECT_THAT(text, HasSubstr("img0.iid  serial 0x00000001 (was 0x00000005)"));
    // Cuts out the last line. The search starts at size - 2 to step over the final newline and
    // finds the one before it: in "a\nb\n" it starts at 2, finds 1, and leaves "b\n".
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "Refresh: S_OK\n");
}

TEST_F(RefreshReportTest, DatabaseObjectsRemovedAndAdded) {
    Enter({{1, u"A : img0", u"img0.iid", 1}});
    before_.objects = after_.objects;
    before_.databaseDocument = "old";
    db_->RemoveObject(1);
    Enter({{1, u"A : img0", u"img0.iid", 1}});
    after_.databaseDocument = "new";
    const RefreshReport report = Report();
    ASSERT_EQ(report.objectsRemoved.size(), 2u);  // its hardware object goes with it
    EXPECT_EQ(report.objectsRemoved[0].number, 1u);
    EXPECT_EQ(report.objectsRemoved[1].number, 2u);
    ASSERT_EQ(report.objectsAdded.size(), 2u);
    EXPECT_EQ(report.objectsAdded[0].number, 3u);
    EXPECT_TRUE(report.documentWritten);
    ASSERT_EQ(report.boards.size(), 1u);
    EXPECT_EQ(report.boards[0].object, 3u);
    const std::string text = FormatRefreshReport(report);
    EXPECT_THAT(text, HasSubstr("Database objects removed: 2 (numbers 1 to 2: 1 interface, 1 hardware)"));
    EXPECT_THAT(text, HasSubstr("Database objects added: 2 (numbers 3 to 4: 1 interface, 1 hardware)"));
}

// The shape docs/json.md gives: numbers as numbers, the result by name.
TEST_F(RefreshReportTest, JsonDocumentHasTheDocumentedShape) {
    before_.hostFlag = "dword:00000000";
    after_.hostFlag = "dword:00000001";
    Enter({{0x00A1B2C3, u"PIXO PCI-2410 : img0", u"img0", 0xA0001E6D}});
    RefreshReport report = Report({"PIXO KORU: Adding interface"});
    // Report always passes S_OK, so the failing result is set afterwards to exercise the
    // formatter.
    report.result = E_OUTOFMEMORY;
    const nlohmann::json document = nlohmann::json::parse(FormatRefreshReportJson(report));
    EXPECT_EQ(document["format"], "consolux-refresh");
    EXPECT_EQ(document["version"], 2);
    EXPECT_EQ(document["result"], "E_OUTOFMEMORY");
    // An HRESULT is a signed 32-bit number and failures are negative. The JSON has to carry the
    // unsigned form, 2147942414 here.
    EXPECT_EQ(document["hresult"], 0x8007000Eu);
    const nlohmann::json& board = document["boards"][0];
    EXPECT_EQ(board["serialNumber"], 0x00A1B2C3u);
    EXPECT_EQ(board["pciId"], 0xA0001E6Du);
    EXPECT_EQ(board["model"], "PIXO PCI-2410");
    EXPECT_EQ(board["interfaceName"], "img0");
    EXPECT_EQ(board["nameSource"], "new");
    EXPECT_EQ(board["debugLines"], nlohmann::json::array({"PIXO KORU: Adding interface"}));
    const nlohmann::json& changes = document["changes"];
    // The flag is stored as registry text such as dword:00000001 but must come out as a plain
    // number.
    EXPECT_EQ(changes["registry"]["hostFlag"], nlohmann::json({{"before", 0}, {"after", 1}}));
    // Neither view has map entries, so this list is empty. It must still be an array, so that a
    // reader can loop over it without testing for null.
    EXPECT_TRUE(changes["registry"]["added"].is_array());
    EXPECT_TRUE(changes["ini"]["before"].is_null());
    EXPECT_TRUE(changes["files"]["saved"].is_array());
    EXPECT_EQ(changes["database"]["added"].size(), 2u);
    EXPECT_EQ(changes["database"]["added"][0]["type"], "interface");

    // Every field docs/json.md names, and no other.
    auto keys = [](const nlohmann::json& object) {
        std::vector<std::string> names;
        for (auto item = object.begin(); item != object.end(); ++item) names.push_back(item.key());
        // Sorting makes the comparison independent of the order in which the JSON library walks an
        // object, so the field lists below must be written in alphabetical order.
        std::sort(names.begin(), names.end());
        return names;
    };
    const struct {
        const char* where;
        // A reference into the parsed document, which outlives this table. The comparison is exact
        // both ways, so a field added to the output fails here until it is listed.
        const nlohmann::json& object;
        std::vector<std::string> fields;
    } shapes[] = {
        {"document",
         document,
         {"boards", "boardsEntered", "boardsInstalled", "changes", "dryRun", "format", "hresult", "passDebugLines",
          "pruningSkipped", "result", "serialNumberFilter", "version"}},
        {"board",
         board,
         {"debugLines", "interfaceName", "model", "modelCode", "nameReason", "nameSource", "object", "pciId",
          "revision", "serialNumber"}},
        {"passDebugLines", document["passDebugLines"], {"afterBoards", "beforeBoards"}},
        {"changes", changes, {"database", "files", "ini", "registry"}},
        {"registry", changes["registry"], {"added", "changed", "hostFlag", "key", "removed"}},
        {"ini", changes["ini"], {"after", "before", "file"}},
        {"files", changes["files"], {"removed", "saved"}},
        {"database", changes["database"], {"added", "documentWritten", "removed"}},
        {"database object", changes["database"]["added"][0], {"displayName", "number", "type"}},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.where);
        EXPECT_EQ(keys(shape.object), shape.fields);
    }
}

// --serial: the board, its map entry, its pixoconf.ini line, its file and
// its objects, and nothing of the other boards.
TEST_F(RefreshReportTest, LimitedToOneBoard) {
    before_.configuration = {{"\"sn a1\"", "\"img0\""}};
    // Serial 0xB2 is written in a different way in each place: "sn b2" in the map, 178 in
    // pixoconf.ini and 0xB2 in the interface file. The filter has to recognise them all.
    after_.configuration = {{"\"sn a1\"", "\"img0\""}, {"\"sn b2\"", "\"img1\""}, {"\"DiagDlg\"", "dword:00000001"}};
    after_.pixoconf = "[LastInterface]\nimg0=161,img0.iid\nimg1=178,img1\n";
    before_.dataFiles = {{"img0.iid", "[interface]\nserial = 0x5\n"}};
    after_.dataFiles = {{"img0.iid", "[interface]\nserial = 0xA1\n"}, {"img1.iid", "[interface]\nserial = 0xB2\n"}};
    Enter({{0xA1, u"PIXO PCI-2410 : img0", u"img0.iid", 0xA0001E6D},
           {0xB2, u"PIXO PCI-2211 : img1", u"img1", 0xA0021E6D}});
    RefreshReport report = Report();
    // Narrows the report in place. The count of boards entered stays at 2, so that the text can
    // still say "1 of 2 entered".
    LimitToSerial(report, 0xB2);
    ASSERT_EQ(report.boards.size(), 1u);
    EXPECT_EQ(report.boards[0].serial, 0xB2u);
    EXPECT_EQ(report.boardsEntered, 2u);
    // Board a1's entry did not change, and DiagDlg, although added, belongs to no board, so one
    // entry is left.
    ASSERT_EQ(report.registry.size(), 1u);
    EXPECT_EQ(report.registry[0].name, "\"sn b2\"");
    // The section header stays although the other board's line under it goes.
    EXPECT_EQ(report.pixoconfAfter.value_or(""), "[LastInterface]\nimg1=178,img1\n");
    EXPECT_FALSE(report.pixoconfBefore);
    // The file img0.iid also changed, from serial 0x5 to 0xA1, but it belongs to the other board.
    ASSERT_EQ(report.files.size(), 1u);
    EXPECT_EQ(report.files[0].name, "img1.iid");
    std::vector<uint32_t> added;
    for (const kru::host::ObjectView& object : report.objectsAdded) added.push_back(object.number);
    EXPECT_THAT(added, ElementsAre(3u, 4u));  // board b2's interface and board objects
    EXPECT_THAT(FormatRefreshReport(report),
                HasSubstr("Boards: 1 of 2 entered, limited to serial 0x000000B2, in the module's order\n"));
    EXPECT_EQ(nlohmann::json::parse(FormatRefreshReportJson(report))["serialNumberFilter"], 0xB2u);
}

// --brief: the dry run's line, the boards' line, a line a board, a line a
// kind of change, the result; the limit of boards shows in the boards' line.
TEST_F(RefreshReportTest, BriefIsALineABoardAndALineAKindOfChange) {
    // The entry exists after the refresh but not before it. The map shows one addition, and the
    // board's name still counts as new, because its source is judged by the earlier map.
    after_.configuration = {{"\"sn a1\"", "\"img0\""}};
    Enter({{0xA1, u"PIXO PCI-2410 : img0", u"img0", 0xA0001E6D}, {0xB2, u"PIXO PCI-2211 : img1", u"img1", 0xA0021E6D}});
    RefreshReport report = Report({"PIXO KORU: Adding interface", "PIXO KORU: Adding interface"});
    report.dryRun = true;
    // Both fields are set by hand on the finished report. The limit is judged by the 60 boards
    // installed, not by the two entered, so pruning counts as skipped here.
    report.boardsInstalled = 60;
    const std::string brief = FormatRefreshBrief(report);
    // The whole text is compared, so any change of wording, order or spacing in the brief form
    // must be made here too.
    EXPECT_EQ(brief,
              "Dry run: on a copy of the state folder, which is left as it was\n"
              "Boards: 2 entered of 60 installed (the module enters at most 50; pruning of the registry map was "
              "skipped), in the module's order\n"
              "  serial 0x000000A1 (161)  PIXO PCI-2410  interface img0  name new\n"
              "  serial 0x000000B2 (178)  PIXO PCI-2211  interface img1  name new\n"
              "Registry map: 1 added, 0 removed, 0 changed\n"
              "Host flag RunResourceExperts: (none), unchanged\n"
              "pixoconf.ini: unchanged\n"
              "Interface files: 0 saved, 0 removed\n"
              "Database objects: none removed, 4 (numbers 1 to 4: 2 interface, 2 hardware) added\n"
              "Database document: not written\n"
              "Refresh: S_OK (dry run: the state folder was left as it was)\n");
    const nlohmann::json document = nlohmann::json::parse(FormatRefreshReportJson(report));
    EXPECT_EQ(document["boardsInstalled"], 60);
    EXPECT_EQ(document["boardsEntered"], 2);
    EXPECT_EQ(document["pruningSkipped"], true);
    // Fifty is still within the limit, so the installed count and the remark about pruning both
    // disappear from the line.
    report.boardsInstalled = 50;
    EXPECT_EQ(BoardsLine(report), "Boards: 2, in the module's order\n");
    EXPECT_FALSE(PruningSkipped(report));
}

}  // namespace
}  // namespace kru::consolux
