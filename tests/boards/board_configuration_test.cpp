// The board enumeration against the stand-in board list, interface files,
// registry and INI library: a table of machines before and after one
// construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "boards/board_configuration.h"
#include "boards/board_map_lock.h"
#include "boards/interface_file_serial.h"
#include "boards/model_table.h"
#include "board_machine.h"
#include "explorer/launch/scoped_env.h"
#include "platform/environment.h"
#include "platform/winapi.h"

using kru::test::RegValue;
using kru::test::Sz;
using kru::test::Dword;
using kru::test::Binary;
using kru::test::RegValues;
using kru::test::Sorted;
using kru::test::BoardEntry;
using kru::test::InterfaceFileState;
using kru::test::BoardMachine;

namespace {

// What one BoardRecord must hold. interfaceName ends in .iid when the pass could open the board's
// interface file and is the bare name when it could not: "img0.iid" against "img0". PCI identifier
// and revision are not listed, because Check takes them from the row's board with the same serial
// number.
struct ExpectedRecord {
    uint32_t serial;
    uint32_t modelCode;
    uint32_t interfaceType;
    std::string interfaceName;
};

// One machine: its state before the construction and what is expected after it. bus is copied as
// raw lines into the [bus] section of the board list, which is how a row makes the count query
// fail.
struct Row {
    const char* label;
    std::vector<BoardEntry> boards;
    std::string bus;
    RegValues mapBefore;
    std::map<std::string, InterfaceFileState> filesBefore;
    std::vector<ExpectedRecord> records;
    RegValues mapAfter;
    std::map<std::string, InterfaceFileState> filesAfter;   // every file of the data folder
    std::vector<std::string> unsaved;                       // files that must not have been rewritten
    std::optional<std::vector<std::string>> lastInterface;  // nullopt: pixoconf.ini not written
};

// Two values of the configuration key that are not "sn" entries. Rows seed them to show that
// pruning the boards' entries leaves other values alone.
RegValues Settings() { return {Dword("DiagDlg", 1), Dword("PropPages", 2)}; }

// Appends to its own copy, so the base list can be reused. The order of the result does not matter
// to Check, which sorts the expected map before comparing.
RegValues With(RegValues values, const RegValues& more) {
    values.insert(values.end(), more.begin(), more.end());
    return values;
}

// Describes a board by model code rather than by PCI identifier. fail names the query that is to
// fail for this board ("pciid", "revision" or "serial"); empty means none. An identifier that
// belongs to no model has to be given as a plain BoardEntry, as the row with 0x12345678 does.
BoardEntry Board(uint32_t serial, uint32_t code, uint32_t revision = 1, std::string fail = "") {
    return {serial, ModelPciId(code), revision, std::move(fail)};
}

// Builds a separate machine for the row, runs one construction and compares records, map, data
// folder and INI with the row. The machine's state must be complete before the pass runs, since
// the pass reads it just once.
void Check(const Row& row) {
    SCOPED_TRACE(row.label);
    BoardMachine machine;
    machine.SetBoards(row.boards, row.bus);
    machine.SetMap(row.mapBefore);
    for (const auto& [name, state] : row.filesBefore) machine.WriteInterfaceFile(name, state);
    // Noted after the files are written and before the pass, so that a later difference can only
    // come from the pass.
    std::map<std::string, std::string> identities;
    for (const std::string& name : row.unsaved) identities[name] = machine.FileIdentity(name);

    const BoardConfiguration configuration = TakeStockOfBoards();

    // Counts the boards the driver lists, not the records. The row whose second of three boards
    // fails its serial read expects 3 here and a single record below.
    EXPECT_EQ(row.boards.size(), configuration.boardCount);
    const std::vector<BoardRecord> records = configuration.GetBoards();
    // Fatal on a mismatch, because the loop indexes row.records by the position in records.
    ASSERT_EQ(row.records.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const ExpectedRecord& expected = row.records[i];
        EXPECT_EQ(expected.serial, records[i].serialNumber);
        EXPECT_EQ(expected.modelCode, records[i].modelCode);
        EXPECT_EQ(expected.interfaceType, records[i].interfaceType);
        EXPECT_EQ(expected.interfaceName, records[i].interfaceName);
        // Looks the board up by serial number, since passed-over boards shift the positions: in
        // the row with test fixtures, the board at index 2 yields record 0. A serial number
        // reported twice is compared with both boards, which that row gives equal values.
        for (const BoardEntry& board : row.boards) {
            if (board.serial != expected.serial) continue;
            // A failed PCI identifier query must leave 0 in the record, not the identifier from
            // the board list.
            EXPECT_EQ(board.fail.find("pciid") == std::string::npos ? board.pciId : 0u, records[i].pciId);
            EXPECT_EQ(board.revision, records[i].revision);
        }
    }
    // Map returns an optional, so a missing key fails here even when the row expects no values at
    // all.
    EXPECT_EQ(Sorted(row.mapAfter), machine.Map());

    // Both lists are in name order, as std::map iterates by key and DataFiles sorts. Comparing
    // them whole catches a file the pass created as well as one it removed.
    std::vector<std::string> expectedFiles;
    for (const auto& [name, state] : row.filesAfter) {
        expectedFiles.push_back(name);
        EXPECT_EQ(state, machine.ReadInterfaceFile(name)) << name;
    }
    EXPECT_EQ(expectedFiles, machine.DataFiles());
    // Equal state alone would not show a file saved again with the same values. The identity also
    // holds the inode number, which differs once a new file has replaced the old one.
    for (const auto& [name, identity] : identities) EXPECT_EQ(identity, machine.FileIdentity(name)) << name;
    // nullopt means that no pixoconf.ini exists, an empty list that it was written without items.
    // The latter is expected when the only board is passed over for its failed revision.
    EXPECT_EQ(row.lastInterface, machine.LastInterface());
}

// Registry value names carry the serial number in hexadecimal, the INI in decimal: board 10 is "sn
// a" in the map and "img0=10,img2.iid" in the INI, where the tag img0 is the record's position and
// img2.iid its interface name. A name held by a board further down the list already counts as
// taken: with serial 7 holding img0, boards 5 and 6 get img1 and img2 although 7 is enumerated
// last.
TEST(BoardConfigurationTest, MachinesBeforeAndAfter) {
    // Type 0x10 is what model 7 goes with, and both serial fields already hold 5, so board 5
    // leaves the pass nothing to write.
    const InterfaceFileState current{0x10, 5, 5};
    // The same type with 9 in both serial fields, so a pass that enters board 5 with this file
    // must set both to 5. Rows that expect it unchanged show that the pass left the file alone.
    const InterfaceFileState stale{0x10, 9, 9};
    // clang-format off
    const std::vector<Row> rows = {
        {"no boards: every entry goes, the settings stay, no INI", {}, "",
         With(Settings(), {Sz("sn 5", "img0"), Sz("sn 6", "img1")}), {}, {}, Settings(), {}, {}, std::nullopt},
        {"stored name, file already current: nothing saved, map unchanged", {Board(5, 7)}, "",
         {Sz("sn 5", "img0")}, {{"img0.iid", current}}, {{5, 7, 0x10, "img0.iid"}}, {Sz("sn 5", "img0")},
         {{"img0.iid", current}}, {"img0.iid"}, {{"img0=5,img0.iid"}}},
        {"stored name, file of another serial: serial and copy set", {Board(5, 7)}, "", {Sz("sn 5", "img0")},
         {{"img0.iid", stale}}, {{5, 7, 0x10, "img0.iid"}}, {Sz("sn 5", "img0")}, {{"img0.iid", {0x10, 5, 5}}}, {},
         {{"img0=5,img0.iid"}}},
        {"type 0x20 keeps the copy", {Board(5, 8)}, "", {Sz("sn 5", "img0")}, {{"img0.iid", {0x20, 9, 9}}},
         {{5, 8, 0x20, "img0.iid"}}, {Sz("sn 5", "img0")}, {{"img0.iid", {0x20, 5, 9}}}, {},
         {{"img0=5,img0.iid"}}},
        {"type 0x1 sets the copy", {Board(5, 0)}, "", {Sz("sn 5", "img0")}, {{"img0.iid", {0x1, 9, 9}}},
         {{5, 0, 0x1, "img0.iid"}}, {Sz("sn 5", "img0")}, {{"img0.iid", {0x1, 5, 5}}}, {}, {{"img0=5,img0.iid"}}},
        {"file of another type: left alone, file name kept", {Board(5, 7)}, "", {Sz("sn 5", "img0")},
         {{"img0.iid", {0x20, 9, 9}}}, {{5, 7, 0x10, "img0.iid"}}, {Sz("sn 5", "img0")},
         {{"img0.iid", {0x20, 9, 9}}}, {"img0.iid"}, {{"img0=5,img0.iid"}}},
        {"stored name without a file: emptied, then img0 found free", {Board(5, 7)}, "", {Sz("sn 5", "img3")}, {},
         {{5, 7, 0x10, "img0"}}, {Sz("sn 5", "img0")}, {}, {}, {{"img0=5,img0"}}},
        {"stored name without a file gets the same name back", {Board(5, 7)}, "", {Sz("sn 5", "img0")}, {},
         {{5, 7, 0x10, "img0"}}, {Sz("sn 5", "img0")}, {}, {}, {{"img0=5,img0"}}},
        {"two new boards while a third holds img0", {Board(5, 7), Board(6, 7), Board(7, 7)}, "",
         {Sz("sn 7", "img0")}, {{"img0.iid", {0x10, 7, 7}}},
         {{5, 7, 0x10, "img1"}, {6, 7, 0x10, "img2"}, {7, 7, 0x10, "img0.iid"}},
         {Sz("sn 7", "img0"), Sz("sn 5", "img1"), Sz("sn 6", "img2")}, {{"img0.iid", {0x10, 7, 7}}}, {},
         {{"img0=5,img1", "img1=6,img2", "img2=7,img0.iid"}}},
        {"the name of a board gone is free again", {Board(5, 7)}, "", {Sz("sn 63", "img0")}, {},
         {{5, 7, 0x10, "img0"}}, {Sz("sn 5", "img0")}, {}, {}, {{"img0=5,img0"}}},
        {"unknown PCI identifier: model 18, file opened, never written", {{5, 0x12345678, 1, ""}}, "",
         {Sz("sn 5", "img0")}, {{"img0.iid", {0xFFFFFFFF, 9, 9}}}, {{5, 18, 0, "img0.iid"}}, {Sz("sn 5", "img0")},
         {{"img0.iid", {0xFFFFFFFF, 9, 9}}}, {"img0.iid"}, {{"img0=5,img0.iid"}}},
        {"failed PCI query classifies as unknown", {Board(5, 7, 1, "pciid")}, "", {}, {}, {{5, 18, 0, "img0"}},
         {Sz("sn 5", "img0")}, {}, {}, {{"img0=5,img0"}}},
        {"test fixtures passed over, their entries stay", {Board(5, 14), Board(6, 15), Board(7, 7)}, "",
         {Sz("sn 5", "img0"), Sz("sn 6", "img1")}, {}, {{7, 7, 0x10, "img2"}},
         {Sz("sn 5", "img0"), Sz("sn 6", "img1"), Sz("sn 7", "img2")}, {}, {}, {{"img0=7,img2"}}},
        {"failed revision passed over, entry stays, INI still written", {Board(5, 7, 1, "revision")}, "",
         {Sz("sn 5", "img0")}, {{"img0.iid", stale}}, {}, {Sz("sn 5", "img0")}, {{"img0.iid", stale}},
         {"img0.iid"}, {{}}},
        // A list not read whole prunes nothing and writes no INI: the boards
        // not read keep their entries and names for the next pass.
        {"failed serial read ends the enumeration, every entry stays",
         {Board(5, 7), Board(6, 7, 1, "serial"), Board(7, 7)}, "",
         {Sz("sn 5", "img0"), Sz("sn 6", "img1"), Sz("sn 7", "img2"), Sz("sn 63", "img3")}, {},
         {{5, 7, 0x10, "img0"}}, {Sz("sn 5", "img0"), Sz("sn 6", "img1"), Sz("sn 7", "img2"), Sz("sn 63", "img3")},
         {}, {}, std::nullopt},
        {"an unread board's name stays taken and its file untouched",
         {Board(5, 7), Board(6, 7, 1, "serial")}, "", {Sz("sn 6", "img0")}, {{"img0.iid", stale}},
         {{5, 7, 0x10, "img1"}}, {Sz("sn 6", "img0"), Sz("sn 5", "img1")}, {{"img0.iid", stale}}, {"img0.iid"},
         std::nullopt},
        {"failed count query: entries stay, no INI", {Board(5, 7), Board(6, 7)}, "fail = count",
         With(Settings(), {Sz("sn 5", "img0")}), {}, {}, With(Settings(), {Sz("sn 5", "img0")}), {}, {},
         std::nullopt},
        {"failed count query reporting 0: entries stay", {}, "count = 0\nfail = count",
         With(Settings(), {Sz("sn 5", "img0")}), {}, {}, With(Settings(), {Sz("sn 5", "img0")}), {}, {},
         std::nullopt},
        // No two boards of one pass share a name.
        {"two entries holding one name: the first board keeps it and its file",
         {Board(5, 7), Board(6, 7)}, "", {Sz("sn 5", "img0"), Sz("sn 6", "img0")}, {{"img0.iid", {0x10, 6, 6}}},
         {{5, 7, 0x10, "img0.iid"}, {6, 7, 0x10, "img1"}}, {Sz("sn 5", "img0"), Sz("sn 6", "img1")},
         {{"img0.iid", {0x10, 5, 5}}}, {}, {{"img0=5,img0.iid", "img1=6,img1"}}},
        {"a serial number reported twice is one board with one name", {Board(5, 7), Board(5, 7)}, "", {}, {},
         {{5, 7, 0x10, "img0"}, {5, 7, 0x10, "img0"}}, {Sz("sn 5", "img0")}, {}, {},
         {{"img0=5,img0", "img1=5,img0"}}},
        {"a long dialog setting hides no name from the search", {Board(5, 7), Board(7, 7)}, "",
         {Binary("PropPages", std::string(5000, '\x7f')), Sz("sn 7", "img0")}, {{"img0.iid", {0x10, 7, 7}}},
         {{5, 7, 0x10, "img1"}, {7, 7, 0x10, "img0.iid"}},
         {Binary("PropPages", std::string(5000, '\x7f')), Sz("sn 7", "img0"), Sz("sn 5", "img1")},
         {{"img0.iid", {0x10, 7, 7}}}, {"img0.iid"}, {{"img0=5,img1", "img1=7,img0.iid"}}},
        {"INI tags number records by position", {Board(10, 7), Board(11, 7)}, "", {Sz("sn a", "img2")},
         {{"img2.iid", {0x10, 10, 10}}}, {{10, 7, 0x10, "img2.iid"}, {11, 7, 0x10, "img0"}},
         {Sz("sn a", "img2"), Sz("sn b", "img0")}, {{"img2.iid", {0x10, 10, 10}}}, {},
         {{"img0=10,img2.iid", "img1=11,img0"}}},
        {"serial above 2^31 in decimal in the INI", {Board(0x80000000u, 7)}, "", {}, {},
         {{0x80000000u, 7, 0x10, "img0"}}, {Sz("sn 80000000", "img0")}, {}, {}, {{"img0=2147483648,img0"}}},
    };
    // clang-format on
    for (const Row& row : rows) Check(row);
}

// Only 50 boards fit the driver's serial table: the rest get no record,
// but they are installed, so their entries and names stay, and nothing is
// written past the table.
TEST(BoardConfigurationTest, MoreThanFiftyBoards) {
    BoardMachine machine;
    std::vector<BoardEntry> boards;
    // Serial numbers run from 0x100 to 0x133. The first 50, up to 0x131, fill the table; 0x132 and
    // 0x133 are left over.
    for (uint32_t i = 0; i < 52; ++i) boards.push_back(Board(0x100 + i, 7));
    machine.SetBoards(boards);
    // Covers the last board inside the table, the two beyond it, and serial 0x999, which no
    // installed board has.
    machine.SetMap({Sz("sn 131", "img49"), Sz("sn 132", "img50"), Sz("sn 133", "img51"), Sz("sn 999", "img60")});

    const BoardConfiguration configuration = TakeStockOfBoards();

    EXPECT_EQ(52u, configuration.boardCount);
    const std::vector<BoardRecord> records = configuration.GetBoards();
    // Fatal, because front and back are undefined on an empty vector.
    ASSERT_EQ(50u, records.size());
    EXPECT_EQ(0x100u, records.front().serialNumber);
    EXPECT_EQ(0x131u, records.back().serialNumber);
    // These two names belong to the boards past the table. A record carrying one would make two
    // installed boards share a name.
    for (const BoardRecord& record : records) {
        EXPECT_NE("img50", record.interfaceName);
        EXPECT_NE("img51", record.interfaceName);
    }
    // A missing key becomes an empty list, so the count below fails instead of an empty optional
    // being dereferenced.
    const RegValues map = machine.Map().value_or(RegValues{});
    // 50 entries for the boards with records, two for the boards past the table and one for serial
    // 0x999: the list was not read whole, so even the entry without a board stays.
    EXPECT_EQ(53u, map.size());
    // The count would not show a changed name, so both entries are looked up together with their
    // values.
    for (const RegValue& kept : {Sz("sn 132", "img50"), Sz("sn 133", "img51")}) {
        EXPECT_NE(std::find(map.begin(), map.end(), kept), map.end()) << kept;
    }
    // Unlike after a failed serial read, the INI is written here, for the boards that have
    // records. The check is fatal because the next line dereferences the optional.
    ASSERT_TRUE(machine.LastInterface());
    EXPECT_EQ(50u, machine.LastInterface()->size());
}

// Without a map to read or write (no driver key), boards of one pass still
// get names of their own.
TEST(BoardConfigurationTest, WithoutAMapBoardsStillGetDistinctNames) {
    BoardMachine machine;
    // SetMap is not called, so there is no driver key. Serial 5 comes back after board 6, so its
    // name has to be found again by serial number and not just taken from the record before.
    machine.SetBoards({Board(5, 7), Board(6, 7), Board(5, 7), Board(7, 7)});

    const BoardConfiguration configuration = TakeStockOfBoards();

    std::vector<std::string> names;
    for (const BoardRecord& record : configuration.GetBoards()) names.push_back(record.interfaceName);
    // The serial number reported twice keeps its one name.
    EXPECT_EQ((std::vector<std::string>{"img0", "img1", "img0", "img2"}), names);
    // The pass must not create the key either; an empty list would not equal nullopt.
    EXPECT_EQ(std::nullopt, machine.Map());
}

// Another process holding the board map lock past the bound: the pass
// names and enters the boards from the map it reads, but changes nothing
// that other processes share: no entry pruned, stored or emptied, no
// interface file saved, no pixoconf.ini written.
TEST(BoardConfigurationTest, WithoutTheLockNothingSharedChanges) {
    BoardMachine machine;
    // Model code 0 goes with interface type 0x1, the type of the file written below, so it is the
    // missing lock and not a type mismatch that keeps the file from being saved.
    machine.SetBoards({Board(5, 0), Board(6, 0), Board(7, 0)});
    // Serial 5 has a file, serial 7 has none, and serial 9 has no board, so its entry would be
    // pruned under the lock. Board 6 has no entry, which forces the search for a new name.
    const RegValues map = With(Settings(), {Sz("sn 5", "img0"), Sz("sn 7", "img3"), Sz("sn 9", "img1")});
    machine.SetMap(map);
    // Seeded so that the check at the end can tell whether the pass changed the flag.
    machine.SetFlag(0);
    // img0 records another serial number: a pass with the lock would save it.
    machine.WriteInterfaceFile("img0.iid", {0x1, 0x99, 0x99});
    const std::string identity = machine.FileIdentity("img0.iid");

    // Shortens the wait for the lock, and so has to be in place before the pass starts.
    kru::launch::ScopedEnv shortWait("KRU_MUTEX_WAIT_MS", "50");
    // Using the lock's own name makes this the same mutex that the pass waits for. It is created
    // unowned and acquired by the wait below.
    const UniqueKernelHandle holder(CreateMutexA(nullptr, /*initialOwner=*/FALSE, BoardMapLock::kName));
    ASSERT_TRUE(holder);
    // A timeout of 0 asks for the mutex at once. If something else held it, the test would stop
    // here instead of running without the condition it is about.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(holder.get(), 0));
    const BoardConfiguration configuration = TakeStockOfBoards();
    // Released by the thread that acquired it, as a mutex requires, and before any check can end
    // the test.
    ReleaseMutex(holder.get());

    std::vector<std::string> names;
    for (const BoardRecord& record : configuration.GetBoards()) names.push_back(record.interfaceName);
    // Board 5 keeps its name and file; 6 is new and gets a name no value
    // holds (the stale entry's img1 included, as nothing is pruned); 7's file
    // does not open, so its own name may come back. Nothing is stored.
    EXPECT_EQ((std::vector<std::string>{"img0.iid", "img2", "img3"}), names);
    // No "sn 6" value may appear, as img2 exists only in this pass's record, and the entry of
    // serial 9 must still be there.
    EXPECT_EQ(Sorted(map), machine.Map());
    EXPECT_EQ((RegValues{Dword("RunResourceExperts", 0)}), machine.Flag());
    EXPECT_EQ(identity, machine.FileIdentity("img0.iid"));
    EXPECT_EQ(std::nullopt, machine.LastInterface());
}

// A Windows directory longer than the driver's buffer is not cut short into
// some other folder: the INI step is skipped.
TEST(BoardConfigurationTest, WindowsDirectoryTooLongSkipsTheIni) {
    BoardMachine machine;
    machine.SetBoards({Board(5, 7)});
    // An empty map, unlike no map at all, gives the pass a key in which to store the name it
    // picks.
    machine.SetMap({});
    // The last component alone has 260 characters, so the path exceeds that length wherever the
    // root lies.
    const std::string longDir = machine.root() + "/" + std::string(260, 'w');
    // Replaces the directory set by the BoardMachine constructor, so it has to come after the
    // machine is built.
    kru::platform::SetEnv("KRU_WINDIR", longDir);

    const BoardConfiguration configuration = TakeStockOfBoards();

    // Only the INI step drops out: the board still gets its record and its stored name.
    EXPECT_EQ(1u, configuration.GetBoards().size());
    EXPECT_EQ((RegValues{Sz("sn 5", "img0")}), machine.Map());
    std::vector<std::string> written;
    // A path cut short after the root would still lead into the machine's folder, so the whole
    // tree is searched and not one expected place.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(machine.root())) {
        if (entry.path().filename() == "pixoconf.ini") written.push_back(entry.path().string());
    }
    EXPECT_EQ(std::vector<std::string>{}, written);
}

// The description as the library hands it over, built by hand to reach the
// shapes the library does not produce.
struct HandMadeFile {
    // Links file to description to secondary and puts the same serial number in both places. The
    // pointers refer to members of this very object, so a copy would still point into the
    // original; use the object where it is built.
    HandMadeFile(uint32_t type, uint32_t serial) {
        description.interfaceType = type;
        description.serialNumber = serial;
        secondary.serialCopy = serial;
        description.secondary = &secondary;
        file.description = &description;
    }
    // The members are zeroed before the constructor body runs, so what the body does not set stays
    // zero or null.
    InterfaceSecondary secondary{};
    InterfaceDescription description{};
    InterfaceFile file{};
};

// Each block starts from a fresh file with serial 9 and asks for 5, so a field that still reads 9
// was left alone. The result is true even when the copy is skipped; it is false when there is no
// description to write to.
TEST(SetInterfaceFileSerialTest, WritesWhereItCan) {
    {
        SCOPED_TRACE("stale serial of a matching type");
        HandMadeFile made(0x10, 9);
        EXPECT_TRUE(SetInterfaceFileSerial(&made.file, 5, 0x10));
        EXPECT_EQ(5u, made.description.serialNumber);
        EXPECT_EQ(5u, made.secondary.serialCopy);
    }
    {
        SCOPED_TRACE("no secondary block: serial written, copy skipped");
        HandMadeFile made(0x10, 9);
        // Only the link is cut. The block keeps its 9, which lets the last check show that nothing
        // wrote to it.
        made.description.secondary = nullptr;
        EXPECT_TRUE(SetInterfaceFileSerial(&made.file, 5, 0x10));
        EXPECT_EQ(5u, made.description.serialNumber);
        EXPECT_EQ(9u, made.secondary.serialCopy);
    }
    {
        SCOPED_TRACE("type 0x40 has no copy");
        // The secondary block is linked here, so it is the type alone that keeps the copy at 9.
        HandMadeFile made(0x40, 9);
        EXPECT_TRUE(SetInterfaceFileSerial(&made.file, 5, 0x40));
        EXPECT_EQ(9u, made.secondary.serialCopy);
    }
    {
        SCOPED_TRACE("no description");
        HandMadeFile made(0x10, 9);
        // The serial number lives in the description, so without one the call must report false
        // rather than go through null.
        made.file.description = nullptr;
        EXPECT_FALSE(SetInterfaceFileSerial(&made.file, 5, 0x10));
    }
    // A null file is an accepted argument and gives false as well.
    EXPECT_FALSE(SetInterfaceFileSerial(nullptr, 5, 0x10));
}

}  // namespace
