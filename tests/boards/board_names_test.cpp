// The naming decisions over map models, without a registry: a table of maps
// as a pass read them and boards in board order, with the names the pass
// gives, the entries it stores and the files it opens.
#include <gtest/gtest.h>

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

// The part of a naming result the table compares. The name carries ".iid" when the board's file
// opened and is bare otherwise; `store` is empty when the registry entry needs no write.
struct Named {
    std::string interfaceName;
    std::optional<std::string> store;
    bool operator==(const Named& other) const { return interfaceName == other.interfaceName && store == other.store; }
};

// Lets gtest print a readable row when the comparison fails. It has to stay in the namespace of
// Named, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Named& named) {
    return out << named.interfaceName << " (store " << (named.store ? *named.store : "nothing") << ")";
}

// Each row runs one pass: its boards share a model and a namer, so a name given to one board
// counts for the next. With serial 5 reported twice on an empty map, the first call finds no entry
// and hands out img0. The second finds that entry, tries img0.iid, cannot open it, frees the name
// and gets img0 again, which is why one file is listed as opened.
TEST(BoardNamesTest, NamesOverMapModels) {
    struct Row {
        const char* label;
        MapRead read;
        std::vector<MapValue> values;
        std::vector<uint32_t> boards;         // serial numbers in board order
        std::set<std::string> filesThatOpen;  // "<name>.iid"
        std::vector<Named> names;
        std::vector<std::string> opened;  // files the pass tried, in order
    };
    const std::string long257(257, 'n');
    // clang-format off
    const std::vector<Row> rows = {
        {"a known board keeps its name and file", MapRead::Whole, {Value("sn 5", "img3")}, {5}, {"img3.iid"},
         {{"img3.iid", std::nullopt}}, {"img3.iid"}},
        {"a new board gets the first name no value holds, settings included", MapRead::Whole,
         {Value("DiagDlg", "img0"), Value("sn 6", "img1")}, {5}, {}, {{"img2", "img2"}}, {}},
        {"a name held in another letter case is held", MapRead::Whole, {Value("sn 6", "IMG0")}, {5}, {},
         {{"img1", "img1"}}, {}},
        {"a file that does not open frees its name, which may come back", MapRead::Whole, {Value("sn 5", "img0")},
         {5}, {}, {{"img0", "img0"}}, {"img0.iid"}},
        {"a file that does not open while another value holds the name", MapRead::Whole,
         {Value("sn 5", "img0"), Value("RefreshMode", "img0")}, {5}, {}, {{"img1", "img1"}}, {"img0.iid"}},
        {"two entries with one name: the first in board order keeps it", MapRead::Whole,
         {Value("sn 6", "img0"), Value("sn 5", "img0")}, {5, 6}, {"img0.iid"},
         {{"img0.iid", std::nullopt}, {"img1", "img1"}}, {"img0.iid"}},
        {"img0 and IMG0 are one name: the second board is named afresh", MapRead::Whole,
         {Value("sn 5", "img0"), Value("sn 6", "IMG0")}, {5, 6}, {"img0.iid", "IMG0.iid"},
         {{"img0.iid", std::nullopt}, {"img1", "img1"}}, {"img0.iid"}},
        {"a name stored before the pass outranks one handed out in it", MapRead::Whole, {Value("sn 6", "img0")},
         {5, 6}, {"img0.iid"}, {{"img1", "img1"}, {"img0.iid", std::nullopt}}, {"img0.iid"}},
        {"two new boards get different names", MapRead::Whole, {Value("sn 7", "img0")}, {5, 6}, {},
         {{"img1", "img1"}, {"img2", "img2"}}, {}},
        {"a serial number reported twice keeps one name", MapRead::Whole, {}, {5, 5}, {},
         {{"img0", "img0"}, {"img0", "img0"}}, {"img0.iid"}},
        {"an entry the driver's buffer cannot hold is named afresh", MapRead::Whole, {Value("sn 5", long257)}, {5},
         {}, {{"img0", "img0"}}, {}},
        {"the entry's value name in upper case is the board's entry", MapRead::Whole, {Value("sn A1B2", "img4")},
         {0xA1B2}, {"img4.iid"}, {{"img4.iid", std::nullopt}}, {"img4.iid"}},
        // Not known: nothing opened, nothing stored, and names of this pass
        // that no value read and no other board holds.
        {"a failed read: names for the pass only", MapRead::Failed, {Value("sn 5", "img0")}, {5, 6}, {"img0.iid"},
         {{"img1", std::nullopt}, {"img2", std::nullopt}}, {}},
        {"a failed read before any value", MapRead::Failed, {}, {5, 6}, {"img0.iid"},
         {{"img0", std::nullopt}, {"img1", std::nullopt}}, {}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Only the read state and the values are filled in. No configuration path is needed, since
        // the namer reports what to store and the test writes nothing.
        BoardMap map;
        map.read = row.read;
        map.values = row.values;
        MapModel model(map);
        // Built anew for each row, so that no name handed out in one row is held in the next.
        BoardNamer namer(model);
        std::vector<std::string> opened;
        std::vector<Named> names;
        for (uint32_t serial : row.boards) {
            // Takes the place of opening an interface file: it notes the name first and then
            // answers from the row. The set compares letter case exactly, so the img0 and IMG0 row
            // lists both files as opening. Its second board is thus renamed because the name is
            // taken, not because a file is absent.
            const BoardName name = namer.Name(serial, [&](const std::string& fileName) {
                opened.push_back(fileName);
                return row.filesThatOpen.count(fileName) != 0;
            });
            names.push_back({name.interfaceName, name.store});
        }
        EXPECT_EQ(row.names, names);
        // Checked apart from the names, because a needless attempt to open a file would not show
        // in them. After a failed read this list has to be empty.
        EXPECT_EQ(row.opened, opened);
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
