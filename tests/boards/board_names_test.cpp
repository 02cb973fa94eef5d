// The naming decisions over map models, without a registry: a table of maps
// as a pass read them and boards in board order, with the names the pass
// gives, the entries it stores and the files it opens.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "boards/board_map.h"
#include "boards/board_names.h"

namespace {

// The size counts the terminating zero byte, as the registry reports it for text: "img3" is given
// size 5. The 257-character name further down therefore has size 258.
MapValue Value(const std::string& name, const std::string& text) {
    return MapValue{name, text, static_cast<DWORD>(text.size() + 1)};
}

struct Named {
    std::string interfaceName;
    std::optional<std::string> store;
    NameReason reason;
    bool operator==(const Named& other) const {
        return interfaceName == other.interfaceName && store == other.store && reason == other.reason;
    }
};

std::ostream& operator<<(std::ostream& out, const Named& named) {
    return out << named.interfaceName << " (store " << (named.store ? *named.store : "nothing") << ", reason "
               << static_cast<int>(named.reason) << ")";
}

// Every board of a row is of type 0x1; a file records its owner's serial
// number under type 0x1 too, or under 0x2 (a type no board of the row has).
constexpr uint32_t kBoardType = 0x1;
InterfaceFileOwner Owner(uint32_t serial, uint32_t type = kBoardType) { return InterfaceFileOwner{type, serial}; }

using R = NameReason;

TEST(BoardNamesTest, NamesOverMapModels) {
    struct Row {
        const char* label;
        MapRead read;
        std::vector<MapValue> values;
        std::vector<uint32_t> boards;                     // serial numbers in board order
        std::map<std::string, InterfaceFileOwner> files;  // the files that open, "<name>.iid"
        std::vector<std::string> record;                  // the last pass's items: "serial,name"
        std::vector<Named> names;
        std::vector<std::string> opened;  // files the pass tried, in order
        MapAccess access = MapAccess::kLocked;
    };
    const std::string long257(257, 'n');
    // clang-format off
    const std::vector<Row> rows = {
        {"a known board keeps its name and file", MapRead::Whole, {Value("sn 5", "img3")}, {5},
         {{"img3.iid", Owner(9)}}, {}, {{"img3.iid", std::nullopt, R::kStored}}, {"img3.iid"}},
        {"a new board gets the first name no value holds, settings included", MapRead::Whole,
         {Value("DiagDlg", "img0"), Value("sn 6", "img1")}, {5}, {}, {}, {{"img2", "img2", R::kNoEntry}},
         {"img2.iid"}},
        {"a name held in another letter case is held", MapRead::Whole, {Value("sn 6", "IMG0")}, {5}, {}, {},
         {{"img1", "img1", R::kNoEntry}}, {"img1.iid"}},
        {"a file that does not open frees its name, which may come back", MapRead::Whole, {Value("sn 5", "img0")},
         {5}, {}, {}, {{"img0", "img0", R::kFileDidNotOpen}}, {"img0.iid", "img0.iid"}},
        {"a file that does not open while another value holds the name", MapRead::Whole,
         {Value("sn 5", "img0"), Value("RefreshMode", "img0")}, {5}, {}, {}, {{"img1", "img1", R::kFileDidNotOpen}},
         {"img0.iid", "img1.iid"}},
        {"two entries with one name: the first in board order keeps it", MapRead::Whole,
         {Value("sn 6", "img0"), Value("sn 5", "img0")}, {5, 6}, {{"img0.iid", Owner(5)}}, {},
         {{"img0.iid", std::nullopt, R::kStored}, {"img1", "img1", R::kHeldByAnother}}, {"img0.iid", "img1.iid"}},
        {"img0 and IMG0 are one name: the second board is named afresh, no file opened for IMG0", MapRead::Whole,
         {Value("sn 5", "img0"), Value("sn 6", "IMG0")}, {5, 6}, {{"img0.iid", Owner(5)}, {"IMG0.iid", Owner(5)}}, {},
         {{"img0.iid", std::nullopt, R::kStored}, {"img1", "img1", R::kHeldByAnother}}, {"img0.iid", "img1.iid"}},
        {"a name stored before the pass outranks one handed out in it", MapRead::Whole, {Value("sn 6", "img0")},
         {5, 6}, {{"img0.iid", Owner(6)}}, {},
         {{"img1", "img1", R::kNoEntry}, {"img0.iid", std::nullopt, R::kStored}}, {"img1.iid", "img0.iid"}},
        {"two new boards get different names", MapRead::Whole, {Value("sn 7", "img0")}, {5, 6}, {}, {},
         {{"img1", "img1", R::kNoEntry}, {"img2", "img2", R::kNoEntry}}, {"img1.iid", "img2.iid"}},
        {"a serial number reported twice keeps one name", MapRead::Whole, {}, {5, 5}, {}, {},
         {{"img0", "img0", R::kNoEntry}, {"img0", "img0", R::kFileDidNotOpen}},
         {"img0.iid", "img0.iid", "img0.iid"}},
        {"an entry the driver's buffer cannot hold is named afresh", MapRead::Whole, {Value("sn 5", long257)}, {5},
         {}, {}, {{"img0", "img0", R::kNoEntry}}, {"img0.iid"}},
        {"the entry's value name in upper case is the board's entry", MapRead::Whole, {Value("sn A1B2", "img4")},
         {0xA1B2}, {{"img4.iid", Owner(1)}}, {}, {{"img4.iid", std::nullopt, R::kStored}}, {"img4.iid"}},
        // The search passes over a file of another installed board, not one
        // of a board gone nor one whose type bits are not its board's.
        {"a free name whose file records another installed board is passed over", MapRead::Whole, {}, {5, 6},
         {{"img0.iid", Owner(6)}, {"img1.iid", Owner(7)}, {"img2.iid", Owner(6, 0x2)}}, {},
         {{"img1", "img1", R::kNoEntry}, {"img0", "img0", R::kNoEntry}}, {"img0.iid", "img1.iid", "img0.iid"}},
        {"a stored name is kept though its file records another board", MapRead::Whole, {Value("sn 5", "img0")},
         {5, 6}, {{"img0.iid", Owner(6)}}, {},
         {{"img0.iid", std::nullopt, R::kStored}, {"img1", "img1", R::kNoEntry}}, {"img0.iid", "img1.iid"}},
        // The last pass's record gives boards without an entry their names
        // back, every board first, then the search for the rest.
        {"a wiped map: every board gets its recorded name and file back", MapRead::Whole, {}, {5, 6, 7},
         {{"img3.iid", Owner(5)}, {"img0.iid", Owner(9)}}, {"5,img3.iid", "6,img0.iid", "7,img1"},
         {{"img3.iid", "img3", R::kTakenBack}, {"img0.iid", "img0", R::kTakenBack}, {"img1", "img1", R::kTakenBack}},
         {"img3.iid", "img0.iid", "img1.iid"}},
        {"taken back before a new board earlier in board order searches", MapRead::Whole, {}, {8, 6}, {},
         {"6,img0"}, {{"img1", "img1", R::kNoEntry}, {"img0", "img0", R::kTakenBack}}, {"img0.iid", "img1.iid"}},
        {"not taken back: a value holds the name", MapRead::Whole, {Value("sn 9", "img0")}, {5}, {}, {"5,img0"},
         {{"img1", "img1", R::kNoEntry}}, {"img1.iid"}},
        {"not taken back: another board of the pass has it", MapRead::Whole, {}, {5, 6}, {}, {"5,img0", "6,img0"},
         {{"img0", "img0", R::kTakenBack}, {"img1", "img1", R::kNoEntry}}, {"img0.iid", "img1.iid"}},
        {"not taken back: its file records another installed board", MapRead::Whole, {Value("sn 6", "img7")}, {5, 6},
         {{"img0.iid", Owner(6)}, {"img7.iid", Owner(6)}}, {"5,img0.iid"},
         {{"img1", "img1", R::kNoEntry}, {"img7.iid", std::nullopt, R::kStored}},
         {"img0.iid", "img1.iid", "img7.iid"}},
        {"a board with a usable entry keeps it over the record", MapRead::Whole, {Value("sn 5", "img2")}, {5},
         {{"img2.iid", Owner(5)}}, {"5,img0.iid"}, {{"img2.iid", std::nullopt, R::kStored}}, {"img2.iid"}},
        {"without the lock nothing is taken back", MapRead::Whole, {}, {5}, {}, {"5,img3"},
         {{"img0", "img0", R::kLockNotHeld}}, {"img0.iid"}, MapAccess::kNotLocked},
        // Not known: nothing opened, nothing stored, and names of this pass
        // that no value read and no other board holds.
        {"a failed read: names for the pass only", MapRead::Failed, {Value("sn 5", "img0")}, {5, 6},
         {{"img0.iid", Owner(5)}}, {"5,img0.iid"},
         {{"img1", std::nullopt, R::kMapUnknown}, {"img2", std::nullopt, R::kMapUnknown}}, {}},
        {"a failed read before any value", MapRead::Failed, {}, {5, 6}, {{"img0.iid", Owner(5)}}, {},
         {{"img0", std::nullopt, R::kMapUnknown}, {"img1", std::nullopt, R::kMapUnknown}}, {}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        BoardMap map;
        map.read = row.read;
        map.values = row.values;
        MapModel model(map);
        std::vector<InstalledBoard> installed;
        for (uint32_t serial : row.boards) installed.push_back({serial, kBoardType});
        std::vector<std::string> opened;
        BoardNamer namer(
            model, installed, row.access, [&](const InstalledBoard& board, const std::string& fileName, FileUse use) {
                opened.push_back(fileName);
                const auto file = row.files.find(fileName);
                if (file == row.files.end()) return FileOpen::kNotOpened;
                if (use != FileUse::kUpdate && RecordsAnotherBoard(file->second, board.serialNumber, installed)) {
                    return FileOpen::kRecordsAnother;
                }
                return FileOpen::kOpened;
            });
        // As a pass does: the record is read only when a board wants it.
        if (namer.WantsRecord(row.boards)) namer.TakeBack(row.boards, LastInterfaceRecord(row.record));
        std::vector<Named> names;
        for (uint32_t serial : row.boards) {
            const BoardName name = namer.Name(serial);
            names.push_back({name.interfaceName, name.store, name.reason});
        }
        EXPECT_EQ(row.names, names);
        EXPECT_EQ(row.opened, opened);
    }
}

// The record as the INI library writes it and Windows hands it back.
TEST(BoardNamesTest, LastInterfaceRecordReading) {
    const char list[] =
        "img0=10597059,img0.iid\0img1=12648430,img1\0img2=x,img5\0img3=5\0img4=10597059,img9\0"
        "img5=4294967296,img6\0img6=13,IMG7.iid\0";
    const LastInterfaceRecord record(ProfileSectionValues(list, sizeof list - 1));
    struct Row {
        uint32_t serial;
        std::optional<std::string> name;
    };
    for (const Row& row :
         std::vector<Row>{{10597059, "img0"}, {12648430, "img1"}, {13, "IMG7"}, {5, std::nullopt}, {0, std::nullopt}}) {
        EXPECT_EQ(record.NameOf(row.serial), row.name) << row.serial;
    }
}

// Prune returns the value names to delete in the spelling the registry holds, such as "SN 7", and
// drops them from the model at once. Nothing is deleted from a registry here.
TEST(BoardNamesTest, PruningOverMapModels) {
    struct Row {
        const char* label;
        std::vector<MapValue> values;
        std::vector<uint32_t> installed;
        std::vector<std::string> doomed;
        std::vector<std::string> freed;  // names no longer held afterwards
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"entries of boards gone go, in the registry's order",
         {Value("sn 9", "img2"), Value("sn 5", "img0"), Value("DiagDlg", "x"), Value("other", "img3")}, {5},
         {"sn 9", "other"}, {"img2", "img3"}},
        {"an installed entry and a setting in other letter cases stay",
         {Value("sn A1B2", "img0"), Value("diagdlg", "x"), Value("SN 7", "img1")}, {0xA1B2}, {"SN 7"}, {"img1"}},
        {"no boards: only the settings stay", {Value("sn 5", "img0"), Value("PropPages", "img9")}, {}, {"sn 5"},
         {"img0"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        BoardMap map;
        map.values = row.values;
        MapModel model(map);
        EXPECT_EQ(row.doomed, model.Prune(row.installed));
        // Has to come after Prune: the names are held until then, and a freed one can be given to
        // a new board in the same pass.
        for (const std::string& name : row.freed) EXPECT_FALSE(model.Holds(name)) << name;
    }
}

}  // namespace
