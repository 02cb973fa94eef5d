// The registry walker through both widths of the calls: the narrow text
// import and export on both targets (the hive natively, the registry under
// Wine), the wide calls where the registry is the system's.
#include "explorer/launch/registry_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explorer/launch/registry_wide.h"
#include "platform/reg_text.h"
#include "platform/winapi.h"
#include "tests/support/scratch_registry.h"

namespace kru::launch {
namespace {

const char kRoot[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick";
const char kWalk[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\Walk";

// Value sizes about the first buffer's 4096 bytes and well past it, so that
// the read grows its buffer once and more than once.
const size_t kSizes[] = {0, 1, 4095, 4096, 4097, 10000, 70000};

// Binary data of size bytes that no two values share.
std::vector<uint8_t> Bytes(size_t size, size_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 31 + seed);
    return bytes;
}

// The module's root with a key of one binary value a size, named so that
// their order is the sizes' own, and subkeys whose names sort only without
// regard to case; keys and values in the order an export writes them.
kru::regtext::Document Walk() {
    kru::regtext::Document document;
    kru::regtext::Key root;
    root.path = kRoot;
    document.keys.push_back(root);
    kru::regtext::Key walk;
    walk.path = kWalk;
    for (size_t row = 0; row < sizeof kSizes / sizeof kSizes[0]; ++row) {
        kru::regtext::Value value;
        value.name = std::string(1, char('a' + row)) + " " + std::to_string(kSizes[row]);
        value.type = kru::regtext::kBinary;
        value.data = Bytes(kSizes[row], row);
        walk.values.push_back(value);
    }
    document.keys.push_back(walk);
    for (const char* child : {"alpha", "Beta", "Beta\\deep", "Beta\\Deeper", "zeta"}) {
        kru::regtext::Key key;
        key.path = std::string(kWalk) + "\\" + child;
        document.keys.push_back(key);
    }
    return document;
}

void ExpectSameKeys(const kru::regtext::Document& expected, const kru::regtext::Document& got) {
    ASSERT_EQ(expected.keys.size(), got.keys.size());
    for (size_t k = 0; k < expected.keys.size(); ++k) {
        const kru::regtext::Key& want = expected.keys[k];
        const kru::regtext::Key& have = got.keys[k];
        EXPECT_EQ(want.path, have.path) << "key " << k;
        ASSERT_EQ(want.values.size(), have.values.size()) << want.path;
        for (size_t v = 0; v < want.values.size(); ++v) {
            EXPECT_EQ(want.values[v].name, have.values[v].name) << want.path << ", value " << v;
            EXPECT_EQ(want.values[v].type, have.values[v].type) << want.values[v].name;
            EXPECT_TRUE(want.values[v].data == have.values[v].data) << want.values[v].name << ": the data differ";
        }
    }
}

TEST(RegistryWalkerTest, TheNarrowCallsExportWhatWasImportedSortedWhateverItsSize) {
    const kru::test::ScratchRegistry registry;
    const kru::regtext::Document walk = Walk();
    std::string error;
    ASSERT_TRUE(ImportRegistryText(kru::regtext::Format(walk), error)) << error;

    kru::regtext::Document exported;
    ASSERT_TRUE(kru::regtext::Parse(ExportRegistry(kRoot), exported, error)) << error;
    ExpectSameKeys(walk, exported);
}

TEST(RegistryWalkerTest, TheNarrowDeleteTakesTheSubtreeAndRefusesARoot) {
    const kru::test::ScratchRegistry registry;
    std::string error;
    ASSERT_TRUE(ImportRegistryText(kru::regtext::Format(Walk()), error)) << error;
    const struct {
        const char* rootAndPath;
        long status;
        bool walkStays;
    } rows[] = {
        {"HKEY_LOCAL_MACHINE", ERROR_INVALID_PARAMETER, true},
        {"HKEY_USERS\\.DEFAULT\\Software\\Harnwick", ERROR_INVALID_PARAMETER, true},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\Missing", ERROR_SUCCESS, true},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\Walk\\Beta", ERROR_SUCCESS, true},
        {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\WALK", ERROR_SUCCESS, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.status, DeleteRegistryTree(row.rootAndPath)) << row.rootAndPath;
        EXPECT_EQ(row.walkStays, ExportRegistry(kRoot).find("[" + std::string(kWalk) + "]") != std::string::npos)
            << row.rootAndPath;
    }
    kru::regtext::Document left;
    ASSERT_TRUE(kru::regtext::Parse(ExportRegistry(kRoot), left, error)) << error;
    ASSERT_EQ(1u, left.keys.size()) << kru::regtext::Format(left);
    EXPECT_EQ(kRoot, left.keys[0].path);
}

TEST(RegistryWalkerTest, TheNarrowImportSaysWhatItCouldNotDo) {
    const kru::test::ScratchRegistry registry;
    std::string error = "untouched";
    EXPECT_FALSE(ImportRegistryText("REGEDIT4\n\n[-HKEY_CURRENT_USER]\n", error));
    EXPECT_EQ("cannot delete HKEY_CURRENT_USER (error " + std::to_string(ERROR_ACCESS_DENIED) + ")", error);
}

// A key named outside code page 1252 with subkeys of its own and the large
// values, through the wide calls: stored, read back with its name, deleted
// whole.
TEST(RegistryWalkerTest, TheWideCallsCarryTheSubtreeInAndOutAndDeleteIt) {
    if (RegistryIsHiveFile()) GTEST_SKIP() << "natively the hive is the registry; nothing goes through the wide calls";
    const kru::test::ScratchRegistry registry;
    std::string text = kru::regtext::FormatKeys(Walk());
    for (size_t at = 0; (at = text.find("\\Walk", at)) != std::string::npos;) text.replace(at, 5, "\\\u0394");
    kru::regtext::Document stored;
    std::string error;
    ASSERT_TRUE(kru::regtext::Parse(
        kru::regtext::EncodeForm("Windows Registry Editor Version 5.00\n\n" + text, kru::regtext::Form::kVersion5Utf16),
        stored, error))
        << error;
    ASSERT_TRUE(StoreRegistryKeys(stored, kRoot, error)) << error;

    kru::regtext::Document read;
    ReadRegistryKeys(kRoot, read);
    ExpectSameKeys(stored, read);
    read.form = stored.form;
    EXPECT_EQ(kru::regtext::Format(stored), kru::regtext::Format(read)) << "a name lost its character";

    EXPECT_EQ(ERROR_SUCCESS, DeleteRegistryKeys(kRoot));
    kru::regtext::Document after;
    ReadRegistryKeys(kRoot, after);
    EXPECT_TRUE(after.keys.empty()) << kru::regtext::Format(after);
}

}  // namespace
}  // namespace kru::launch
