// The serial-number map in the driver's registry configuration key and the
// host's run flag. The same tables run on the stand-in registry and, under
// Wine, on the real one: letter case and buffer limits are where the two
// could part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boards/board_configuration.h"
#include "boards/board_map.h"
#include "boards/board_names.h"
#include "boards/name_case.h"
#include "boards/stale_map_value.h"
#include "tests/support/scratch_registry.h"
#include "registry_values.h"

using kru::test::Sz;
using kru::test::UnterminatedSz;
using kru::test::Dword;
using kru::test::Binary;
using kru::test::RegValues;
using kru::test::WriteKey;
using kru::test::ReadKey;
using kru::test::Sorted;
using kru::test::kDriverKeyPath;
using kru::test::kHostFlagKeyPath;
using kru::test::ConfigurationKeyPath;

namespace {

const char kVersion[] = "2.1";
const char kFlag[] = "RunResourceExperts";

// How much of the driver's registry tree exists. Each state other than Full breaks the way from
// the driver key through its version value to the configuration key at a different step.
enum class Machine { Full, NoDriverKey, NoVersion, NoConfigurationKey };

const char* MachineName(Machine machine) {
    switch (machine) {
    case Machine::Full: return "full";
    case Machine::NoDriverKey: return "no driver key";
    case Machine::NoVersion: return "no version value";
    case Machine::NoConfigurationKey: return "no configuration key";
    }
    // Not reached for the four enumerators; it gives the function a result on every path.
    return "?";
}

// The dialog settings that share the key with the board entries and that pruning has to leave
// alone. Their data all differ, so a value written over another would show.
RegValues KeptSettings() {
    return {Dword("DiagDlg", 1),     Dword("MaxBufDlg", 2),    Dword("HistDlg", 3),
            Dword("RefreshMode", 4), Dword("HistoLogMode", 5), Binary("PropPages", std::string("\x01\x02", 2))};
}

// Keeps the order, `a` before `b`, which is also the order in which WriteKey creates the values.
RegValues Join(RegValues a, const RegValues& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The map operations of a pass, each over a fresh read of the registry.
bool LookupInterfaceName(uint32_t serial, std::string& name) {
    // A missing entry gives false and the text "Null", while an entry with empty text counts as
    // found and gives an empty name.
    const std::optional<std::string> stored = MapModel(ReadBoardMap()).StoredName(serial);
    name = stored ? *stored : "Null";
    return stored.has_value();
}
bool StoreInterfaceName(uint32_t serial, const std::string& name) {
    // The path comes from a fresh read. Where that read finds no driver key or no version value,
    // the store reports false and leaves the registry as it was.
    MapWriter writer(ReadBoardMap().configurationPath);
    return writer.Store(serial, name);
}
// Asks about the text held by the values, not about the value names.
bool IsInterfaceNameInUse(const std::string& name) { return MapModel(ReadBoardMap()).Holds(name); }
void PruneSerialMap(const std::vector<uint32_t>& serials) {
    BoardMap map = ReadBoardMap();
    // The writer gets the path before the map is moved into the model on the next line; after the
    // move the map can no longer be relied on for it.
    MapWriter writer(map.configurationPath);
    MapModel model(std::move(map));
    PruneMap(model, serials, writer);
}

// The fixture holds no registry itself. Each test, and in the tables each row, makes its own
// ScratchRegistry first and only then calls SetUpMachine, which writes to whatever registry is
// current.
class SerialMapTest : public ::testing::Test {
protected:
    // Builds the tree from the top and stops at the step the machine lacks. For NoDriverKey and
    // NoConfigurationKey the `configuration` values are not written at all, so a row may pass them
    // without effect.
    void SetUpMachine(Machine machine, const RegValues& configuration, const std::string& version = kVersion) {
        if (machine == Machine::NoDriverKey) return;
        // Without a version the key still gets a value, named "Other", so that the driver key
        // exists and only CurrentVersion is missing.
        WriteKey(
            HKEY_LOCAL_MACHINE, kDriverKeyPath,
            machine == Machine::NoVersion ? RegValues{Sz("Other", version)} : RegValues{Sz("CurrentVersion", version)});
        if (machine == Machine::NoConfigurationKey) return;
        // Without a version value the configuration key is still there, out
        // of reach.
        WriteKey(HKEY_LOCAL_MACHINE, ConfigurationKeyPath(version), configuration);
    }

    // Goes straight to the path of the given version and does not follow CurrentVersion. It can
    // therefore show that an unreachable configuration key was left untouched.
    std::optional<RegValues> Configuration(const std::string& version = kVersion) {
        return ReadKey(HKEY_LOCAL_MACHINE, ConfigurationKeyPath(version));
    }
};

// A board's entry is named "sn " and the serial number in hexadecimal without leading zeros:
// 0xA1B2 is looked up as "sn a1b2", and "sn 05" is not the entry of board 5. The value's type does
// not matter, as the binary row shows, and the name ends at the first zero byte or at the end of
// the data.
TEST_F(SerialMapTest, LookupInterfaceName) {
    struct Row {
        const char* label;
        Machine machine;
        RegValues configuration;
        uint32_t serial;
        bool found;
        std::string name;
    };
    // The longest name that fits: 255 characters and the zero byte make 256 bytes. One more
    // character makes 257, and the entry then reads as missing.
    const std::string longest(255, 'n');
    // clang-format off
    const std::vector<Row> rows = {
        {"lower-case entry", Machine::Full, {Sz("sn 6", "img1"), Sz("sn a1b2", "img3")}, 0xA1B2, true, "img3"},
        {"upper-case spelling, matched by the registry", Machine::Full, {Sz("sn A1B2", "img4")}, 0xA1B2, true, "img4"},
        {"empty entry", Machine::Full, {Sz("sn 5", "")}, 5, true, ""},
        {"entry without its zero byte", Machine::Full, {UnterminatedSz("sn 5", "img7")}, 5, true, "img7"},
        {"text ends at the first zero byte", Machine::Full, {Binary("sn 5", std::string("img2\0xy", 7))}, 5, true,
         "img2"},
        {"255 characters and the zero byte fit", Machine::Full, {Sz("sn 5", longest)}, 5, true, longest},
        {"257 bytes do not fit", Machine::Full, {Sz("sn 5", longest + "m")}, 5, false, "Null"},
        {"leading zeros name another entry", Machine::Full, {Sz("sn 05", "img1")}, 5, false, "Null"},
        {"serial 0xFFFFFFFF", Machine::Full, {Sz("sn ffffffff", "img9")}, 0xFFFFFFFF, true, "img9"},
        {"missing entry", Machine::Full, {Sz("sn 6", "img1")}, 5, false, "Null"},
        {"no configuration key", Machine::NoConfigurationKey, {}, 5, false, "Null"},
        {"no version value", Machine::NoVersion, {Sz("sn 5", "img1")}, 5, false, "Null"},
        {"no driver key", Machine::NoDriverKey, {}, 5, false, "Null"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        kru::test::ScratchRegistry fresh;
        SetUpMachine(row.machine, row.configuration);
        // A marker that no row expects, so the check fails if the lookup leaves the name unset,
        // whether the entry was found or not.
        std::string name = "0xdeadbeef";
        EXPECT_EQ(row.found, LookupInterfaceName(row.serial, name));
        EXPECT_EQ(row.name, name);
    }
}

// A store creates the configuration key when only that key is missing, but it creates nothing when
// the driver key or its version value is missing. An entry spelt "sn A" is overwritten under that
// spelling, because the registry matches value names without regard to case, so no second "sn a"
// appears.
TEST_F(SerialMapTest, StoreInterfaceName) {
    struct Row {
        const char* label;
        Machine machine;
        RegValues before;
        uint32_t serial;
        std::string name;
        bool stored;
        std::optional<RegValues> after;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"new entry next to the settings", Machine::Full, KeptSettings(), 0xABC, "img0", true,
         Join(KeptSettings(), {Sz("sn abc", "img0")})},
        {"overwrites the earlier name", Machine::Full, {Sz("sn 5", "img3")}, 5, "img0", true, {{Sz("sn 5", "img0")}}},
        {"empty name keeps its zero byte", Machine::Full, {Sz("sn 5", "img3")}, 5, "", true, {{Sz("sn 5", "")}}},
        {"upper-case spelling overwritten in place", Machine::Full, {Sz("sn A", "img3")}, 0xA, "img1", true,
         {{Sz("sn A", "img1")}}},
        {"creates the configuration key", Machine::NoConfigurationKey, {}, 5, "img2", true, {{Sz("sn 5", "img2")}}},
        {"no version value", Machine::NoVersion, {Sz("sn 6", "img1")}, 5, "img2", false, {{Sz("sn 6", "img1")}}},
        {"no driver key", Machine::NoDriverKey, {}, 5, "img2", false, std::nullopt},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        kru::test::ScratchRegistry fresh;
        SetUpMachine(row.machine, row.before);
        EXPECT_EQ(row.stored, StoreInterfaceName(row.serial, row.name));
        // Compares the whole key and not just the new entry, so a lost setting or an extra value
        // fails the row as well. For the machine without a driver key both sides are nullopt.
        EXPECT_EQ(Sorted(row.after), Configuration());
    }
}

// One entry ends with a zero byte and the other does not; the lookup has to give the same text for
// both.
TEST_F(SerialMapTest, StoredAndForeignEntriesReadBackAlike) {
    kru::test::ScratchRegistry registry;
    SetUpMachine(Machine::Full, {UnterminatedSz("sn 6", "img1")});
    ASSERT_TRUE(StoreInterfaceName(5, "img1"));
    std::string stored, foreign;
    // Both lookups must succeed before the comparison means anything: two misses would each give
    // "Null" and compare equal.
    ASSERT_TRUE(LookupInterfaceName(5, stored));
    ASSERT_TRUE(LookupInterfaceName(6, foreign));
    EXPECT_EQ(stored, foreign);
}

// A name is in use when the whole text of some value in the key equals it, letter case aside,
// whatever the value's name or type. The rows with long names and long data come in pairs around
// the driver's limits, 31 and 32 characters for a name and 256 and 257 bytes for data, and the
// answer has to be the same on both sides.
TEST_F(SerialMapTest, IsInterfaceNameInUse) {
    struct Row {
        const char* label;
        Machine machine;
        RegValues configuration;
        std::string name;
        bool inUse;
    };
    // Registries enumerate in different orders (creation, name); every row
    // that depends on the order inserts its values in name order too.
    const std::string name31 = "a" + std::string(30, 'v');
    // With its zero byte this fills 256 bytes, and with one more "d" 257. Its value is named "a
    // big" so that it is enumerated before "sn 5" and a scan that stopped there would miss img0.
    const std::string data255(255, 'd');
    // clang-format off
    const std::vector<Row> rows = {
        {"a dialog setting holding the name counts", Machine::Full, {Sz("DiagDlg", "img0")}, "img0", true},
        {"any value name and type", Machine::Full, {Binary("whatever", "img0")}, "img0", true},
        {"data without its zero byte", Machine::Full, {UnterminatedSz("sn 5", "img0")}, "img0", true},
        // One interface file on Windows: one name.
        {"letter case differs", Machine::Full, {Sz("sn 5", "IMG0")}, "img0", true},
        {"longer text", Machine::Full, {Sz("sn 5", "img01")}, "img0", false},
        {"shorter text", Machine::Full, {Sz("sn 5", "img")}, "img0", false},
        {"match after other values", Machine::Full, Join(KeptSettings(), {Sz("sn 6", "img1"), Sz("sn 7", "img2")}),
         "img2", true},
        {"31-character name takes part", Machine::Full, {Sz(name31, "x"), Sz("sn 5", "img0")}, "img0", true},
        // Values too long for the driver's buffers are read whole: one long
        // value does not hide the names after it.
        {"32-character name, the scan goes on", Machine::Full, {Sz(name31 + "v", "x"), Sz("sn 5", "img0")}, "img0",
         true},
        {"a long-named value holding the name counts", Machine::Full, {Sz(name31 + "vvvvvv", "img0")}, "img0", true},
        {"256 bytes of data take part", Machine::Full, {Sz("a big", data255), Sz("sn 5", "img0")}, "img0", true},
        {"257 bytes of data, the scan goes on", Machine::Full, {Sz("a big", data255 + "d"), Sz("sn 5", "img0")},
         "img0", true},
        {"a long dialog setting, the scan goes on", Machine::Full,
         {Binary("PropPages", std::string(5000, '\x7f')), Sz("sn 5", "img0")}, "img0", true},
        {"a long value whose text begins with the name does not count", Machine::Full,
         {Sz("a big", "img0" + data255)}, "img0", false},
        {"empty key", Machine::Full, {}, "img0", false},
        {"no configuration key", Machine::NoConfigurationKey, {}, "img0", false},
        {"no version value", Machine::NoVersion, {Sz("sn 5", "img0")}, "img0", false},
        {"no driver key", Machine::NoDriverKey, {}, "img0", false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        kru::test::ScratchRegistry fresh;
        SetUpMachine(row.machine, row.configuration);
        EXPECT_EQ(row.inUse, IsInterfaceNameInUse(row.name));
    }
}

// A value stays if it is a dialog setting or the entry of an installed board, both without regard
// to case; the rest are deleted. Neighbouring stale values matter because a delete moves the later
// values down: if "sn 1" went from index 0 and the scan moved on to index 1, "sn 2" would be
// passed over. The host's flag goes from 0 to 1 only in the rows where something was deleted.
TEST_F(SerialMapTest, PruneSerialMap) {
    struct Row {
        const char* label;
        RegValues before;
        std::vector<uint32_t> serials;
        RegValues after;
        uint32_t flagAfter;  // the flag starts at 0
    };
    // Rows that depend on the scan order insert their values in name order,
    // the order in which every registry enumerates them.
    const std::string name31 = "sn 2" + std::string(27, 'v');
    // Twenty entries, "sn 100" to "sn 113", already in name order. They all hold img9, which does
    // no harm because pruning goes by the value's name and not by its data.
    RegValues manyStale;
    for (uint32_t serial = 0x100; serial < 0x100 + 20; ++serial) {
        // Room for "sn ", eight hexadecimal digits and the zero byte, which is 12 characters at
        // most.
        char name[16];
        std::snprintf(name, sizeof name, "sn %x", serial);
        manyStale.push_back(Sz(name, "img9"));
    }
    // clang-format off
    const std::vector<Row> rows = {
        {"no boards: only the settings stay", Join(KeptSettings(), {Sz("sn 5", "img0"), Sz("other", "img1")}), {},
         KeptSettings(), 1},
        {"entries of installed boards stay", {Sz("sn 5", "img0"), Sz("sn 7", "img1"), Sz("sn a1b2", "img2")},
         {0xA1B2, 5}, {Sz("sn 5", "img0"), Sz("sn a1b2", "img2")}, 1},
        // The registry reads "sn A1B2" as the entry of board 0xA1B2.
        {"upper-case spelling of an installed board stays", {Sz("sn A1B2", "img0")}, {0xA1B2},
         {Sz("sn A1B2", "img0")}, 0},
        {"leading zeros go", {Sz("sn 05", "img0")}, {5}, {}, 1},
        {"a setting spelt in another case stays", {Dword("diagdlg", 1)}, {}, {Dword("diagdlg", 1)}, 0},
        {"nothing to delete leaves the flag", Join(KeptSettings(), {Sz("sn 5", "img0")}), {5},
         Join(KeptSettings(), {Sz("sn 5", "img0")}), 0},
        {"neighbouring stale values all go", {Sz("sn 1", "a"), Sz("sn 2", "b"), Sz("sn 3", "c"), Sz("sn 4", "d")},
         {3}, {Sz("sn 3", "c")}, 1},
        {"more than fifteen stale values all go", Join(manyStale, {Sz("sn 5", "img0")}), {5}, {Sz("sn 5", "img0")}, 1},
        {"31-character name takes part", {Sz(name31, "x")}, {}, {}, 1},
        // Values too long for the driver's buffers are judged whole, and the
        // scan goes on past them.
        {"32-character name is judged by its whole name",
         {Sz("sn 1", "a"), Sz(name31 + "v", "x"), Sz("sn 3", "b")}, {3}, {Sz("sn 3", "b")}, 1},
        {"257 bytes of data: an installed board's entry stays, the rest go",
         {Sz("sn 1", "a"), Sz("sn 2", std::string(256, 'd')), Sz("sn 3", "b")}, {2},
         {Sz("sn 2", std::string(256, 'd'))}, 1},
        {"a long dialog setting stays, the scan goes on",
         {Dword("DiagDlg", 1), Binary("PropPages", std::string(5000, '\x7f')), Sz("sn 9", "img0")}, {},
         {Dword("DiagDlg", 1), Binary("PropPages", std::string(5000, '\x7f'))}, 1},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        kru::test::ScratchRegistry fresh;
        SetUpMachine(Machine::Full, row.before);
        // The flag has to exist with the value 0 before the prune. A missing flag is not created,
        // so without this line a deletion would leave nothing to check.
        WriteKey(HKEY_CURRENT_USER, kHostFlagKeyPath, {Dword(kFlag, 0)});
        PruneSerialMap(row.serials);
        EXPECT_EQ(Sorted(row.after), Configuration());
        // The key has to hold exactly this one value; pruning may change its number but may not
        // add another value.
        EXPECT_EQ((RegValues{Dword(kFlag, row.flagAfter)}), ReadKey(HKEY_CURRENT_USER, kHostFlagKeyPath));
    }
}

// The verdict on names no registry call can give the scan here: a name
// with a zero byte is never deleted, since the delete would go by the text
// before it.
TEST(StaleMapValueTest, ZeroBytesAndExactNames) {
    // The verdict expects the installed names already folded to one letter case, which is why they
    // go through FoldedName here. The name under test is passed as it is spelt.
    const std::vector<std::string> installed = {FoldedName("sn 5"), FoldedName("sn a1b2")};
    const struct {
        const char* label;
        // A std::string and not a character pointer, so that zero bytes inside a name survive.
        // Such rows give the length explicitly: "sn 5", a zero byte and "x" make 6.
        std::string name;
        bool stale;
    } rows[] = {
        {"an installed board's entry", "sn 5", false},
        {"a dialog setting", "PropPages", false},
        {"an entry of a board gone", "sn 6", true},
        {"a setting in another case", "propPages", false},
        {"an installed entry with a zero byte after it", std::string("sn 5\0x", 6), false},
        {"a stale name cut short by a zero byte", std::string("sn 6\0", 5), false},
        {"a zero byte first", std::string("\0sn 5", 5), false},
        {"an installed entry in upper case", "sn A1B2", false},
        {"an entry of a board gone in upper case", "SN 6", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.stale, IsStaleMapValue(row.name, installed));
    }
}

// No board is installed here, so the entry "sn 5" would be deleted if the prune reached it. It is
// written only on the machine without a version value; the other two have no configuration key,
// and the prune must not create one.
TEST_F(SerialMapTest, PruneWithoutConfigurationKeyDoesNothing) {
    for (Machine machine : {Machine::NoConfigurationKey, Machine::NoVersion, Machine::NoDriverKey}) {
        SCOPED_TRACE(MachineName(machine));
        kru::test::ScratchRegistry fresh;
        SetUpMachine(machine, {Sz("sn 5", "img0")});
        WriteKey(HKEY_CURRENT_USER, kHostFlagKeyPath, {Dword(kFlag, 0)});
        PruneSerialMap({});
        if (machine == Machine::NoVersion) {
            EXPECT_EQ((RegValues{Sz("sn 5", "img0")}), Configuration());
        } else {
            EXPECT_EQ(std::nullopt, Configuration());
        }
        // Nothing was deleted, so the host is not asked to run anything and the flag keeps its 0.
        EXPECT_EQ((RegValues{Dword(kFlag, 0)}), ReadKey(HKEY_CURRENT_USER, kHostFlagKeyPath));
    }
}

// The driver keeps the key path in a 256-byte buffer: a path one byte longer
// is treated as a missing key rather than cut short into another key's name.
TEST_F(SerialMapTest, ConfigurationKeyPathLimit) {
    {
        // The path has 58 characters besides the version, so 197 more give 255, and the zero byte
        // fills the buffer exactly. The block ends this registry before the second one is made.
        kru::test::ScratchRegistry registry;
        const std::string fits(197, 'v');  // path of 255 characters and its terminator
        SetUpMachine(Machine::Full, {Sz("sn 5", "img4")}, fits);
        std::string name;
        EXPECT_TRUE(LookupInterfaceName(5, name));
        EXPECT_EQ("img4", name);
        // The store goes through the same path as the lookup, and the next check reads the
        // registry afresh, so it finds img5 only if the value really was written.
        EXPECT_TRUE(StoreInterfaceName(6, "img5"));
        EXPECT_TRUE(IsInterfaceNameInUse("img5"));
    }

    kru::test::ScratchRegistry registry;
    // One character more than above: the path is 256 characters long and needs 257 bytes with its
    // zero byte.
    const std::string tooLong(198, 'v');
    const std::string fullPath = ConfigurationKeyPath(tooLong);
    // The path as a 256-byte buffer would cut it, ending in "Configuratio" without the last "n".
    const std::string cutPath = fullPath.substr(0, 255);
    SetUpMachine(Machine::Full, {Sz("sn 5", "img4")}, tooLong);
    // A decoy under the shortened name, holding img8 where the real key holds img4. Code that cut
    // the path would find this key, and the name it returned would show it.
    WriteKey(HKEY_LOCAL_MACHINE, cutPath, {Sz("sn 5", "img8")});
    WriteKey(HKEY_CURRENT_USER, kHostFlagKeyPath, {Dword(kFlag, 0)});

    std::string name = "0xdeadbeef";
    EXPECT_FALSE(LookupInterfaceName(5, name));
    EXPECT_EQ("Null", name);
    EXPECT_FALSE(StoreInterfaceName(5, "img1"));
    EXPECT_FALSE(IsInterfaceNameInUse("img4"));
    // Neither key may be consulted: img4 is only in the real one and img8 only in the decoy.
    EXPECT_FALSE(IsInterfaceNameInUse("img8"));
    // With no boards installed the entries in both keys count as stale, so whichever key the prune
    // reached would lose its value. The checks below read each key by its own path.
    PruneSerialMap({});
    EXPECT_EQ((RegValues{Sz("sn 5", "img4")}), ReadKey(HKEY_LOCAL_MACHINE, fullPath));
    EXPECT_EQ((RegValues{Sz("sn 5", "img8")}), ReadKey(HKEY_LOCAL_MACHINE, cutPath));
    EXPECT_EQ((RegValues{Dword(kFlag, 0)}), ReadKey(HKEY_CURRENT_USER, kHostFlagKeyPath));
}

// The flag is raised only when it exists and holds exactly four zero bytes. The type is not looked
// at, so a binary value of that kind is replaced by a REG_DWORD of 1. Another number, another
// length or a missing value or key is left as it is.
TEST_F(SerialMapTest, RequestResourceExpertRun) {
    struct Row {
        const char* label;
        std::optional<RegValues> before;  // nullopt: no host key
        std::optional<RegValues> after;
    };
    // clang-format off
    const std::vector<Row> rows = {
        {"0 becomes 1", {{Dword(kFlag, 0)}}, {{Dword(kFlag, 1)}}},
        {"1 stays", {{Dword(kFlag, 1)}}, {{Dword(kFlag, 1)}}},
        {"2 stays", {{Dword(kFlag, 2)}}, {{Dword(kFlag, 2)}}},
        {"any 4-byte zero counts", {{Binary(kFlag, std::string(4, '\0'))}}, {{Dword(kFlag, 1)}}},
        {"2 bytes of zero stay", {{Binary(kFlag, std::string(2, '\0'))}}, {{Binary(kFlag, std::string(2, '\0'))}}},
        {"8 bytes of zero stay", {{Binary(kFlag, std::string(8, '\0'))}}, {{Binary(kFlag, std::string(8, '\0'))}}},
        {"no value: nothing created", {{Dword("Other", 0)}}, {{Dword("Other", 0)}}},
        {"no key: nothing created", std::nullopt, std::nullopt},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        kru::test::ScratchRegistry fresh;
        // Skipped for the row without a host key, so that reading nullopt afterwards proves the
        // call did not create the key.
        if (row.before) WriteKey(HKEY_CURRENT_USER, kHostFlagKeyPath, *row.before);
        RequestResourceExpertRun();
        // Needs no Sorted on the expected side, because no row has more than one value.
        EXPECT_EQ(row.after, ReadKey(HKEY_CURRENT_USER, kHostFlagKeyPath));
    }
}

}  // namespace
