// The registry's rules that the module relies on, as one table run natively
// against the hive file and under Wine against the real registry, so that
// both give the same answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/scratch_registry.h"
#include "platform/winapi.h"

namespace {

// Each test starts from a registry seeded with the same text, makes registry calls through handles
// opened with chosen rights, and compares status codes, sizes, types and bytes. The rule tables
// run one call per row and name the row in a trace, so a failure points to its case. Outputs start
// from marker values, which lets a test tell a result that was written from one that was left
// alone. This marker stands for an untouched DWORD, both in the variables passed to the calls and
// in the expected columns.
const DWORD kUntouched = 0xdeadbeef;
// Buffers are filled with this byte beforehand, so a write past the expected data, or a missing
// one, is visible.
const BYTE kFill = 0xde;
const char kTestKey[] = "SOFTWARE\\Harnwick\\Test";

// "NoZero" holds the four bytes of "img1" under the string type without a terminator, a state that
// plain quoted text cannot express. "Number" is 10 and reads back as the bytes 0a 00 00 00. The
// empty subkey "Sub" makes the test key one that cannot be deleted until "Sub" is gone.
const char kSeed[] =
    "REGEDIT4\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\Test]\n"
    "\"Text\"=\"img0\"\n"
    "\"NoZero\"=hex(1):69,6d,67,31\n"
    "\"Empty\"=\"\"\n"
    "\"Number\"=dword:0000000a\n"
    "\"Blob\"=hex:01,00,03\n"
    "@=\"default\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\Test\\Sub]\n"
    "\n";

// Building from a list of numbers keeps zero bytes, which a construction from a plain C string
// would cut off.
std::string Bytes(std::initializer_list<int> list) {
    std::string bytes;
    for (int b : list) bytes.push_back(char(b));
    return bytes;
}

// GoogleTest builds a new fixture object for each test, so registry_ is set up from kSeed again
// and changes made by one test are not expected by the next.
class RegistryTest : public ::testing::Test {
protected:
    UniqueHkey Open(const char* path, REGSAM access) {
        UniqueHkey key;
        // A failed open is reported but does not stop the test, because a fatal assertion cannot
        // be used in a function that returns a value. The path in the message shows which open
        // failed.
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, key.put())) << path;
        return key;
    }

    kru::test::ScratchRegistry registry_{kSeed};
};

// One row holds the arguments of a RegQueryValueExA call, followed by what the call must give
// back.
struct QueryCase {
    const char* row;
    const char* value;  // null: the default value
    // When false, a null type pointer is passed and the local type keeps its marker, so such rows
    // expect kUntouched.
    bool wantType;
    bool passData;
    // Goes in as the buffer's size in bytes; the same variable then comes back with the reported
    // size.
    DWORD bufferSize;
    LONG status;
    DWORD size;         // reported size (kUntouched: left alone)
    DWORD type;         // kUntouched: left alone or not asked
    std::string bytes;  // buffer contents checked from its start
};

// The rows separate three outcomes: data copied, size reported without a copy, and value not
// found. For "Text", five bytes are needed; 64 succeeds, 4 gives ERROR_MORE_DATA with size 5, and
// a null buffer gives success with size 5.
TEST_F(RegistryTest, QueryFollowsTheBufferRules) {
    const QueryCase cases[] = {
        {"text with its zero byte", "Text", true, true, 64, ERROR_SUCCESS, 5, REG_SZ, std::string("img0\0", 5)},
        {"names ignore case", "tEXT", true, true, 64, ERROR_SUCCESS, 5, REG_SZ, std::string("img0\0", 5)},
        {"data is read without a type request", "Number", false, true, 64, ERROR_SUCCESS, 4, kUntouched,
         Bytes({0x0a, 0, 0, 0})},
        // A string stored without its zero byte comes back as stored; the
        // registry adds a zero after it when there is room, uncounted.
        {"string without zero byte, room to spare", "NoZero", true, true, 64, ERROR_SUCCESS, 4, REG_SZ,
         std::string("img1\0", 5)},
        {"string without zero byte, exact room", "NoZero", true, true, 4, ERROR_SUCCESS, 4, REG_SZ,
         std::string("img1") + char(kFill)},
        {"empty text", "Empty", true, true, 64, ERROR_SUCCESS, 1, REG_SZ, std::string("\0", 1)},
        {"binary keeps its zero bytes", "Blob", true, true, 64, ERROR_SUCCESS, 3, REG_BINARY, Bytes({1, 0, 3})},
        {"default value by null name", nullptr, true, true, 64, ERROR_SUCCESS, 8, REG_SZ, std::string("default\0", 8)},
        {"default value by empty name", "", true, true, 64, ERROR_SUCCESS, 8, REG_SZ, std::string("default\0", 8)},
        {"buffer one byte short", "Text", true, true, 4, ERROR_MORE_DATA, 5, REG_SZ, std::string()},
        {"no data buffer gives the size", "Text", true, false, 0, ERROR_SUCCESS, 5, REG_SZ, std::string()},
        // The type of a missing value is not defined; its size is 0 when
        // only the size was asked for, else the buffer size is left alone.
        {"missing value leaves the buffer alone", "Missing", false, true, 64, ERROR_FILE_NOT_FOUND, 64, kUntouched,
         std::string(4, char(kFill))},
        {"missing value, size only", "Missing", false, false, 64, ERROR_FILE_NOT_FOUND, 0, kUntouched, std::string()},
    };
    UniqueHkey key = Open(kTestKey, KEY_QUERY_VALUE);
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.row);
        // The buffer is always 64 bytes, even when the call is told of fewer. With "NoZero" and a
        // size of 4, the fifth byte must therefore still be kFill, which shows that no zero was
        // added past the stated room.
        std::vector<BYTE> buffer(64, kFill);
        DWORD type = kUntouched;
        DWORD size = c.bufferSize;
        const LONG status = RegQueryValueExA(key.get(), c.value, nullptr, c.wantType ? &type : nullptr,
                                             c.passData ? buffer.data() : nullptr, &size);
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.size, size);
        EXPECT_EQ(c.type, type);
        // Just the first c.bytes.size() bytes are compared. Rows with an empty string make no
        // statement about the buffer's contents.
        EXPECT_EQ(c.bytes, std::string(buffer.begin(), buffer.begin() + c.bytes.size()));
    }
}

// With both the data and the size pointer null, the call succeeds and still reports the type; a
// null size is allowed because no buffer is passed.
TEST_F(RegistryTest, QueryWithoutSizeOrDataGivesOnlyTheType) {
    UniqueHkey key = Open(kTestKey, KEY_QUERY_VALUE);
    DWORD type = kUntouched;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.get(), "Number", nullptr, &type, nullptr, nullptr));
    EXPECT_EQ(DWORD(REG_DWORD), type);
}

// One row of a RegEnumValueA call; name and data have separate capacities, so either one can be
// made too small on its own.
struct EnumCase {
    const char* row;
    DWORD index;
    // Capacity in characters, terminator included: "ValueOne" needs 9, and 8 is refused.
    DWORD nameChars;
    bool passData;
    DWORD dataSize;
    LONG status;
    const char* name;    // expected name (success only)
    // On success and on ERROR_MORE_DATA this is the value's full size, 4; past the end it is the
    // 256 that was passed in.
    DWORD reportedData;  // expected data size afterwards
    DWORD type;          // expected type afterwards (kUntouched: left alone)
};

// The key is created here and not seeded, so it holds exactly one value: index 0 exists and index
// 1 is already past the end.
TEST_F(RegistryTest, EnumerationFollowsTheBufferRules) {
    // "ValueOne" (8 characters) holds "abc" plus its zero byte.
    UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick\\Enum", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, key.put(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "ValueOne", 0, REG_SZ, (const BYTE*)"abc", 4));
    const EnumCase cases[] = {
        {"name and data fit", 0, 32, true, 256, ERROR_SUCCESS, "ValueOne", 4, REG_SZ},
        {"name buffer exactly the name's length plus its terminator", 0, 9, true, 256, ERROR_SUCCESS, "ValueOne", 4,
         REG_SZ},
        // The type and the data's size are told when the name does not fit.
        {"name buffer without room for the terminator", 0, 8, true, 256, ERROR_MORE_DATA, nullptr, 4, REG_SZ},
        {"data buffer too small", 0, 32, true, 3, ERROR_MORE_DATA, nullptr, 4, REG_SZ},
        {"no data buffer gives the size", 0, 32, false, 0, ERROR_SUCCESS, "ValueOne", 4, REG_SZ},
        {"past the last value", 1, 32, true, 256, ERROR_NO_MORE_ITEMS, nullptr, 256, kUntouched},
    };
    for (const EnumCase& c : cases) {
        SCOPED_TRACE(c.row);
        char name[64];
        // A terminator that the call failed to write cannot be mistaken for one left over in the
        // array.
        std::memset(name, kFill, sizeof name);
        BYTE data[256];
        // The sizes are read and written by the call, so each row needs fresh copies.
        DWORD nameSize = c.nameChars;
        DWORD dataSize = c.dataSize;
        DWORD type = kUntouched;
        const LONG status =
            RegEnumValueA(key.get(), c.index, name, &nameSize, nullptr, &type, c.passData ? data : nullptr, &dataSize);
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.type, type);
        // The name and its count are checked on success only; a row that fails carries no expected
        // name.
        if (c.status == ERROR_SUCCESS) {
            EXPECT_STREQ(c.name, name);
            // The name's count leaves out its terminator.
            EXPECT_EQ(DWORD(std::strlen(c.name)), nameSize);
        }
        if (c.reportedData != kUntouched) {
            EXPECT_EQ(c.reportedData, dataSize);
        }
    }
}

// A caller that walks values by index may rewrite them during the walk, as long as none is
// deleted. The test compares two full listings and does not demand a particular order, so it holds
// wherever the order is stable.
TEST_F(RegistryTest, EnumerationIndexesStayPutWhileNothingIsDeleted) {
    UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick\\Enum", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, key.put(), nullptr));
    const char* const names[] = {"sn 1", "sn 2", "sn 3", "DiagDlg", "sn 4"};
    // The size 2 counts "x" and its zero byte.
    for (const char* n : names) ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), n, 0, REG_SZ, (const BYTE*)"x", 2));
    // Collects the names from index 0 up to the first call that does not succeed. A failure other
    // than the end of the list would also stop it, which is why the count of 5 is asserted
    // afterwards.
    auto listing = [&] {
        std::vector<std::string> seen;
        for (DWORD index = 0;; ++index) {
            char name[32];
            // Set again in every round, since the call replaces it with the length of the name
            // just read.
            DWORD nameSize = sizeof name;
            if (RegEnumValueA(key.get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
                break;
            }
            seen.emplace_back(name);
        }
        return seen;
    };
    const std::vector<std::string> first = listing();
    ASSERT_EQ(5u, first.size());
    // Rewriting a value changes neither the set nor the order.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "SN 2", 0, REG_SZ, (const BYTE*)"changed", 8));
    EXPECT_EQ(first, listing());
    // The name keeps the case it was first written with.
    EXPECT_EQ(1, std::count(first.begin(), first.end(), std::string("sn 2")));
}

// The type is a label stored beside the bytes: a REG_DWORD of three bytes, an empty binary and a
// type number without a name come back unchanged.
TEST_F(RegistryTest, ValuesKeepTypeAndExactBytes) {
    struct Case {
        const char* row;
        DWORD type;
        std::string bytes;
    };
    const Case cases[] = {
        {"text without its zero byte", REG_SZ, "img7"},
        {"text with two zero bytes", REG_SZ, std::string("ab\0\0", 4)},
        {"expandable text", REG_EXPAND_SZ, std::string("%WINDIR%\\x\0", 11)},
        {"list of texts", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
        {"binary with zero bytes", REG_BINARY, std::string("\0\x01\xff\0", 4)},
        {"three-byte number", REG_DWORD, std::string("\x01\x02\x03", 3)},
        {"empty binary", REG_BINARY, std::string()},
        {"unnumbered type", 0x42, std::string("zz", 2)},
    };
    // Both rights are needed, because each row writes and reads through this one handle.
    UniqueHkey key = Open(kTestKey, KEY_QUERY_VALUE | KEY_SET_VALUE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Windows counts a zero byte just past a string's data into the
        // value when the data lacks one; a non-zero byte there keeps the
        // data as given.
        const std::string source = c.bytes + 'X';
        // The row's name doubles as the value's name, so no row overwrites another's data.
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetValueExA(key.get(), c.row, 0, c.type, (const BYTE*)source.data(), DWORD(c.bytes.size())));
        BYTE data[64];
        // With no spare room, one extra stored byte would turn the read into ERROR_MORE_DATA. For
        // "img7" that means exactly 4 bytes in and 4 out; the empty binary is read with a size of
        // 0.
        DWORD size = c.bytes.size();  // exactly the data's size
        DWORD type = kUntouched;
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.get(), c.row, nullptr, &type, data, &size));
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.bytes, std::string((const char*)data, size));
    }
}

// A string's size that leaves out its terminator, with a zero byte just
// past the data (as a C string has it): the terminator is stored too.
TEST_F(RegistryTest, TextCountedWithoutItsTerminatorIsStoredWithIt) {
    // Here the byte after the counted data is the array's own zero, the opposite of the 'X' placed
    // there in the test above.
    UniqueHkey key = Open(kTestKey, KEY_QUERY_VALUE | KEY_SET_VALUE);
    const char text[] = "fifteen letters";
    for (DWORD type : {DWORD(REG_SZ), DWORD(REG_EXPAND_SZ)}) {
        SCOPED_TRACE(type);
        // The count 15 covers the letters and the space, but not the sixteenth byte, the
        // terminator.
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "Counted", 0, type, (const BYTE*)text, 15));
        BYTE data[64];
        DWORD size = sizeof data;
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key.get(), "Counted", nullptr, nullptr, data, &size));
        // Sixteen bytes come back, so the stored value is one byte longer than the size that was
        // given.
        EXPECT_EQ(std::string(text, 16), std::string((const char*)data, size));
    }
}

// Four operations are tried through each handle. Querying and enumerating values go together under
// the query right, setting and deleting values under the set right, and the right to enumerate
// subkeys grants none of the four.
TEST_F(RegistryTest, AccessMaskDecidesWhatAKeyMayDo) {
    struct Case {
        const char* row;
        REGSAM access;
        LONG query;
        LONG enumerate;
        LONG set;
        LONG remove;
    };
    const Case cases[] = {
        {"query only", KEY_QUERY_VALUE, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {"set only", KEY_SET_VALUE, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS},
        {"read and set", KEY_READ | KEY_SET_VALUE, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
        {"enumerate subkeys only", KEY_ENUMERATE_SUB_KEYS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
         ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        // What RegOpenKeyA and RegCreateKeyA ask for: every right granted.
        {"maximum allowed", MAXIMUM_ALLOWED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // The handle is opened anew for each row, because the rights are fixed when it is opened.
        UniqueHkey key = Open(kTestKey, c.access);
        BYTE data[64];
        DWORD size = sizeof data;
        EXPECT_EQ(c.query, RegQueryValueExA(key.get(), "Text", nullptr, nullptr, data, &size));
        char name[32];
        DWORD nameSize = sizeof name;
        // The query before wrote its result into size, so the full capacity has to be restored.
        size = sizeof data;
        EXPECT_EQ(c.enumerate, RegEnumValueA(key.get(), 0, name, &nameSize, nullptr, nullptr, data, &size));
        // The set comes before the delete, so a handle with the set right has something to delete
        // and leaves no value for later rows.
        EXPECT_EQ(c.set, RegSetValueExA(key.get(), "Written", 0, REG_SZ, (const BYTE*)"w", 2));
        // Under a refused handle "Written" does not exist, yet the answer is ERROR_ACCESS_DENIED
        // and not ERROR_FILE_NOT_FOUND: rights are checked before the value is looked up.
        EXPECT_EQ(c.remove, RegDeleteValueA(key.get(), "Written"));
    }
    // A refused change left nothing behind.
    UniqueHkey key = Open(kTestKey, KEY_QUERY_VALUE);
    DWORD size = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key.get(), "Written", nullptr, nullptr, nullptr, &size));
}

// Creating and deleting keys asks nothing of the rights of the handle the
// path starts from.
TEST_F(RegistryTest, KeyCallsAskNoRightOfTheHandleTheyStartFrom) {
    struct Case {
        const char* row;
        REGSAM access;
        bool deleteItself;  // false: create "Made" below the key, then delete it
    };
    const Case cases[] = {
        {"a subkey created below a KEY_NOTIFY handle", KEY_NOTIFY, false},
        {"a subkey created below a KEY_QUERY_VALUE handle", KEY_QUERY_VALUE, false},
        {"the key deleted through a KEY_ENUMERATE_SUB_KEYS handle", KEY_ENUMERATE_SUB_KEYS, true},
        {"the key deleted through a KEY_QUERY_VALUE handle", KEY_QUERY_VALUE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        UniqueHkey made;
        // Made again for each row, since every row ends with the key deleted.
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick\\Rights", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, made.put(), nullptr));
        // The handle with full rights is closed first, so the calls that follow go through the
        // restricted one.
        made.reset();
        UniqueHkey key = Open("SOFTWARE\\Harnwick\\Rights", c.access);
        if (c.deleteItself) {
            // An empty subkey name means the key that the handle itself refers to.
            EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(key.get(), ""));
        } else {
            UniqueHkey child;
            DWORD disposition = kUntouched;
            EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(key.get(), "Made", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                     child.put(), &disposition));
            // Proves that "Made" was really created and not found from an earlier row.
            EXPECT_EQ(DWORD(REG_CREATED_NEW_KEY), disposition);
            // The child is closed and deleted before its parent, because a key that still has
            // subkeys is refused.
            child.reset();
            EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(key.get(), "Made"));
            EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick\\Rights"));
        }
        key.reset();
        UniqueHkey gone;
        // The lookup goes by full path, so it checks the registry itself and not the state of an
        // old handle.
        EXPECT_EQ(ERROR_FILE_NOT_FOUND,
                  RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick\\Rights", 0, KEY_QUERY_VALUE, gone.put()));
    }
}

TEST_F(RegistryTest, KeysAreCreatedWithTheirParentsAndOpenedWithoutRegardToCase) {
    UniqueHkey created;
    DWORD disposition = kUntouched;
    // Neither "New" nor "Deep" is in the seed, so this single call has to create three levels. The
    // handle gets just the set right, enough for the write below.
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick\\New\\Deep\\Configuration", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, created.put(), &disposition));
    EXPECT_EQ(DWORD(REG_CREATED_NEW_KEY), disposition);
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(created.get(), "sn 1a", 0, REG_SZ, (const BYTE*)"img0", 5));

    UniqueHkey again;
    // Reset so that the value from the first call cannot pass for the second one's answer.
    disposition = kUntouched;
    // The same path in another case must reach the existing key. The value is then read through
    // this handle under the name "SN 1A", although it was written as "sn 1a" through the other.
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\HARNWICK\\new\\deep\\configuration", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE, nullptr, again.put(), &disposition));
    EXPECT_EQ(DWORD(REG_OPENED_EXISTING_KEY), disposition);
    char data[16] = {};
    DWORD size = sizeof data;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(again.get(), "SN 1A", nullptr, nullptr, (BYTE*)data, &size));
    EXPECT_STREQ("img0", data);

    // A parent created on the way is an ordinary key that can be opened by itself.
    UniqueHkey parent = Open("SOFTWARE\\Harnwick\\New", KEY_QUERY_VALUE);
    EXPECT_TRUE(parent);
    // Names keep the case they were created with.
    EXPECT_NE(std::string::npos, registry_.Export("HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick")
                                     .find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\New\\Deep\\Configuration]"));
}

TEST_F(RegistryTest, MissingKeysValuesAndHandlesGiveTheirCodes) {
    // A non-null start shows that the failed open set the handle to null.
    HKEY result = reinterpret_cast<HKEY>(uintptr_t(kUntouched));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick\\Absent", 0, KEY_QUERY_VALUE, &result));
    EXPECT_EQ(nullptr, result);

    UniqueHkey key = Open(kTestKey, KEY_ALL_ACCESS);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key.get(), "Absent"));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key.get(), "Text"));
    DWORD size = 0;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(key.get(), "Text", nullptr, nullptr, nullptr, &size));

    // A key with subkeys is refused; an empty one goes.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_LOCAL_MACHINE, kTestKey));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(key.get(), "Sub"));
    // The second deletion of the same name finds nothing, which also confirms the first one.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyA(key.get(), "Sub"));

    // A plain handle and not a UniqueHkey, because it is closed by hand and then deliberately used
    // again.
    HKEY closed = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTestKey, 0, KEY_QUERY_VALUE, &closed));
    ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(closed));
    size = 0;
    // No other key is opened after the close, so the old number cannot have been given to a new
    // handle in between.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExA(closed, "Number", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(closed));
}

// Opening with no subkey: a root gives its own handle, an open key a new
// one, and a handle that is none leaves the result as it was.
TEST_F(RegistryTest, OpeningWithoutASubkeyAnswersAsWindows) {
    UniqueHkey test = Open(kTestKey, KEY_ALL_ACCESS);
    const HKEY untouched = reinterpret_cast<HKEY>(uintptr_t(kUntouched));
    const struct {
        const char* row;
        HKEY base;
        const char* subKey;
        LONG status;
        HKEY result;  // expected; nullptr: a new handle
    } rows[] = {
        {"a root and no subkey", HKEY_CURRENT_USER, nullptr, ERROR_SUCCESS, HKEY_CURRENT_USER},
        {"a root and an empty subkey", HKEY_LOCAL_MACHINE, "", ERROR_SUCCESS, HKEY_LOCAL_MACHINE},
        {"an open key and no subkey", test.get(), nullptr, ERROR_SUCCESS, nullptr},
        {"an open key and an empty subkey", test.get(), "", ERROR_SUCCESS, nullptr},
        {"no key and an empty subkey", nullptr, "", ERROR_INVALID_HANDLE, untouched},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        HKEY result = untouched;
        EXPECT_EQ(row.status, RegOpenKeyExA(row.base, row.subKey, 0, KEY_QUERY_VALUE, &result));
        if (row.result != nullptr) {
            EXPECT_EQ(row.result, result);
        } else {
            EXPECT_NE(untouched, result);
            EXPECT_NE(row.base, result);
            EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(result));
        }
    }
}

// HKEY_CLASSES_ROOT: there with no key below it, its own handle without a
// subkey, a path below it that may begin with a backslash.
TEST_F(RegistryTest, TheClassesRootAnswersAsWindows) {
    DWORD type = kUntouched;
    DWORD size = kUntouched;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegQueryValueExA(HKEY_CLASSES_ROOT, "Nonexistent Value", nullptr, &type, nullptr, &size));
    EXPECT_EQ(0u, size);
    BYTE buffer[10];
    size = sizeof buffer;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegQueryValueExA(HKEY_CLASSES_ROOT, "Nonexistent Value", nullptr, &type, buffer, &size));
    EXPECT_EQ(sizeof buffer, size);

    UniqueHkey made;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, "kru.test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             made.put(), nullptr));
    made.reset();
    const struct {
        const char* row;
        const char* subKey;
        bool sameHandle;
    } rows[] = {
        {"no subkey", nullptr, true},
        {"an empty subkey", "", true},
        {"a backslash alone", "\\", false},
        {"a key below", "kru.test", false},
        {"a key below after a backslash", "\\kru.test", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        HKEY result = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT, row.subKey, 0, KEY_QUERY_VALUE, &result));
        EXPECT_EQ(row.sameHandle, result == HKEY_CLASSES_ROOT);
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(result));
    }
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CLASSES_ROOT, "kru.test"));
    HKEY gone = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CLASSES_ROOT, "kru.test", 0, KEY_QUERY_VALUE, &gone));
}

// Of a predefined key only the low 32 bits count, as 64-bit Windows reads
// them: whatever the high bits hold, it opens its root's keys.
TEST_F(RegistryTest, PredefinedKeysAreKnownByTheirLow32Bits) {
    if (sizeof(void*) < 8) GTEST_SKIP() << "a handle of 32 bits has no high bits";
    const struct {
        const char* row;
        HKEY root;
        uint64_t high;
    } rows[] = {
        {"HKEY_LOCAL_MACHINE, high bits 1", HKEY_LOCAL_MACHINE, 1},
        {"HKEY_LOCAL_MACHINE, high bits 0xdeadbeef", HKEY_LOCAL_MACHINE, 0xdeadbeef},
        {"HKEY_LOCAL_MACHINE, high bits 0xffffffff", HKEY_LOCAL_MACHINE, 0xffffffff},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        const HKEY key = reinterpret_cast<HKEY>(uintptr_t(uint32_t(reinterpret_cast<uintptr_t>(row.root))) |
                                                uintptr_t(row.high << 32));
        HKEY result = reinterpret_cast<HKEY>(uintptr_t(kUntouched));
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(key, kTestKey, 0, KEY_QUERY_VALUE, &result));
        EXPECT_NE(reinterpret_cast<HKEY>(uintptr_t(kUntouched)), result);
        EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(result));
    }
}

// A value's data is copied when it fits even if its name does not; the
// buffers are left alone otherwise.
TEST_F(RegistryTest, EnumerationWithAShortBufferCopiesWhatFits) {
    UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Harnwick\\Short", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, key.put(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "Test", 0, REG_SZ, (const BYTE*)"foobar", 7));
    const struct {
        const char* row;
        DWORD nameChars;
        DWORD dataSize;
        const char* name;  // the name buffer afterwards (nullptr: untouched)
        const char* data;  // the data buffer afterwards (nullptr: untouched)
    } rows[] = {
        {"the name too long", 3, 16, nullptr, "foobar"},
        {"no room for any name", 0, 16, nullptr, "foobar"},
        {"both too long", 2, 2, nullptr, nullptr},
        {"the data too long", 20, 2, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        char name[32];
        char data[32];
        std::memset(name, 'x', sizeof name);
        std::memset(data, 'x', sizeof data);
        DWORD nameSize = row.nameChars;
        DWORD dataSize = row.dataSize;
        DWORD type = kUntouched;
        EXPECT_EQ(ERROR_MORE_DATA,
                  RegEnumValueA(key.get(), 0, name, &nameSize, nullptr, &type, (BYTE*)data, &dataSize));
        EXPECT_EQ(row.nameChars, nameSize);
        EXPECT_EQ(7u, dataSize);
        EXPECT_EQ(DWORD(REG_SZ), type);
        // The name buffer is left alone, or (as Windows may) holds the part
        // of the name that fits.
        const std::string untouchedName(sizeof name, 'x');
        std::string truncated = untouchedName;
        if (row.nameChars > 0) {
            const std::string fits = std::string("Test").substr(0, row.nameChars - 1);
            truncated.replace(0, fits.size() + 1, fits + '\0');
        }
        const std::string got(name, sizeof name);
        EXPECT_TRUE(got == untouchedName || got == truncated) << got;
        if (row.data != nullptr) {
            EXPECT_STREQ(row.data, data);
        } else {
            EXPECT_EQ(std::string(sizeof data, 'x'), std::string(data, sizeof data));
        }
    }
}

// Opening one subkey over and over is the module's pattern; each open must
// see the key as it is now, not as an earlier open found it.
TEST_F(RegistryTest, OpeningAKeyAgainSeesItAsItIsNow) {
    // This handle stays open throughout, and the subkey is deleted and made again through it while
    // the opens below come both from the root and from here.
    UniqueHkey test = Open(kTestKey, KEY_ALL_ACCESS);
    struct Step {
        const char* row;
        HKEY base;  // null: the test key's handle
        const char* subKey;
        LONG status;
    };
    // Each step owns its handle and closes it before the next, so no open can lean on a handle
    // still held by an earlier step. The handle must be set exactly when success is expected.
    auto openAll = [&](const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.row);
            UniqueHkey key;
            EXPECT_EQ(step.status, RegOpenKeyExA(step.base != nullptr ? step.base : test.get(), step.subKey, 0,
                                                 KEY_QUERY_VALUE, key.put()));
            EXPECT_EQ(step.status == ERROR_SUCCESS, bool(key));
        }
    };
    // These strings are variables because the steps keep bare pointers into them.
    const std::string full = std::string(kTestKey) + "\\Sub";
    const std::string trailing = full + "\\";
    const std::string doubled = full + "\\\\";
    // The order matters: the path succeeds several times and is then tried under another root and
    // below the key, where it must fail. An answer remembered by text alone, without its base,
    // would be wrong there.
    openAll({
        {"from the root", HKEY_LOCAL_MACHINE, full.c_str(), ERROR_SUCCESS},
        {"with a trailing backslash", HKEY_LOCAL_MACHINE, trailing.c_str(), ERROR_SUCCESS},
        {"with a doubled trailing backslash", HKEY_LOCAL_MACHINE, doubled.c_str(), ERROR_SUCCESS},
        {"the same again", HKEY_LOCAL_MACHINE, full.c_str(), ERROR_SUCCESS},
        {"the same text under the other root", HKEY_CURRENT_USER, full.c_str(), ERROR_FILE_NOT_FOUND},
        {"the same text below the key", nullptr, full.c_str(), ERROR_FILE_NOT_FOUND},
        {"the subkey below the key", nullptr, "Sub", ERROR_SUCCESS},
    });

    // The earlier opens succeeded with these very paths, so a remembered success would show up in
    // the next steps.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyA(test.get(), "Sub"));
    openAll({
        {"deleted, from the root", HKEY_LOCAL_MACHINE, full.c_str(), ERROR_FILE_NOT_FOUND},
        {"deleted, below the key", nullptr, "Sub", ERROR_FILE_NOT_FOUND},
    });

    // Made again with a value: an open finds the new key and its value.
    UniqueHkey made;
    // Created as "SUB" and opened below through the path ending in "Sub", so the key is found
    // again in spite of the different case.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(test.get(), "SUB", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                             nullptr, made.put(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(made.get(), "New", 0, REG_SZ, (const BYTE*)"yes", 4));
    UniqueHkey again = Open(full.c_str(), KEY_QUERY_VALUE);
    char data[8] = {};
    DWORD size = sizeof data;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(again.get(), "New", nullptr, nullptr, (BYTE*)data, &size));
    EXPECT_STREQ("yes", data);
}

// The exact text fixes the format: a header, then each key with its values and a blank line,
// starting at the key asked for and not at its parents. Both keys on the way down are listed
// although they hold no values.
TEST_F(RegistryTest, ExportIsTheSameCanonicalTextOnEveryTarget) {
    UniqueHkey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Harnwick\\Consolux\\UserInterface", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr));
    const DWORD zero = 0;
    // Written before "Path" but expected after it, so the export does not follow the order of
    // writing.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "RunResourceExperts", 0, REG_DWORD, (const BYTE*)&zero, 4));
    // Nine bytes are eight characters and the terminator. In the export the backslash and both
    // quotes gain a backslash in front.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), "Path", 0, REG_SZ, (const BYTE*)"C:\\x \"q\"", 9));
    EXPECT_EQ(
        "REGEDIT4\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Harnwick]\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Harnwick\\Consolux]\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Harnwick\\Consolux\\UserInterface]\n"
        "\"Path\"=\"C:\\\\x \\\"q\\\"\"\n"
        "\"RunResourceExperts\"=dword:00000000\n"
        "\n",
        registry_.Export("HKEY_CURRENT_USER\\Software\\Harnwick"));
    // A missing key is no error for the export: the header and a blank line remain.
    EXPECT_EQ("REGEDIT4\n\n", registry_.Export("HKEY_CURRENT_USER\\Software\\Harnwick\\Absent"));
}

}  // namespace

namespace {

// What a key reports of itself: the counts the module tells a whole read by
// and the longest value name (without its terminator), on both targets
// alike. (The longest data is told in the registry's own units, which
// differ between the two.)
TEST_F(RegistryTest, InfoTellsTheCountsAndTheLongestName) {
    UniqueHkey key = Open(kTestKey, KEY_QUERY_VALUE);
    DWORD subKeys = kUntouched, values = kUntouched, longestName = kUntouched;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                              &longestName, nullptr, nullptr, nullptr));
    EXPECT_EQ(1u, subKeys);
    EXPECT_EQ(6u, values);       // the default value counts
    EXPECT_EQ(6u, longestName);  // "NoZero"
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueA(Open(kTestKey, KEY_SET_VALUE).get(), "Blob"));
    ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                              nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(5u, values);
}

}  // namespace
