// The kernel32 calls the module makes besides the registry, on both
// targets: the ANSI code page, the readability test, the Windows folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/unreadable_page.h"
#include "platform/winapi.h"

namespace {

// The tests call each function with inputs at the edges of its contract and check the returned
// count as closely as the data. Counts differ in meaning from call to call: a conversion includes
// the terminator only if the source did, while the folder call leaves it out on success and
// includes it when the buffer is too small.
TEST(MultiByteToWideCharTest, ConvertsWindows1252) {
    const struct {
        const char* row;
        std::string bytes;
        std::u16string expected;
    } cases[] = {
        {"ASCII", "img0", u"img0"},
        {"Latin-1 range", "\xe9\xff\xa0", u"\u00e9\u00ff\u00a0"},
        {"the 0x80 to 0x9f table", "\x80\x8a\x9f\x85", u"\u20ac\u0160\u0178\u2026"},
        {"bytes the code page leaves undefined", "\x81\x8d\x8f\x90\x9d", u"\u0081\u008d\u008f\u0090\u009d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        std::vector<WCHAR> out(16, WCHAR(0xbeef));
        const int count = MultiByteToWideChar(CP_ACP, 0, c.bytes.c_str(), int(c.bytes.size()),
                                              reinterpret_cast<LPWSTR>(out.data()), 16);
        // Asserted before count is used as a length and as an index into out.
        ASSERT_EQ(int(c.expected.size()), count);
        EXPECT_EQ(c.expected, std::u16string(reinterpret_cast<const char16_t*>(out.data()), count));
        EXPECT_EQ(WCHAR(0xbeef), out[count]);  // no terminator added for a counted source
    }
}

TEST(MultiByteToWideCharTest, CountsAndBufferRules) {
    WCHAR out[8];
    // -1 takes the terminator into the count.
    EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0));
    EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, 0, "abc", -1, out, 8));
    EXPECT_EQ(WCHAR(0), out[3]);
    EXPECT_EQ(3, MultiByteToWideChar(CP_ACP, 0, "abc", 3, nullptr, 0));
    // Too small a buffer fails as a whole.
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abc", -1, out, 3));
    // A source length of 0 and a null source are failures as well, not empty conversions.
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abc", 0, out, 8));
    EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, nullptr, 3, out, 8));
}

TEST(IsBadReadPtrTest, TellsReadableFromUnreadableWithoutFaulting) {
    kru::test::UnreadablePage page;
    ASSERT_NE(nullptr, page.address());
    const char readable[16] = "readable";
    EXPECT_FALSE(IsBadReadPtr(readable, sizeof readable));
    EXPECT_TRUE(IsBadReadPtr(page.address(), 1));
    // The last byte of the page is tested too, so the whole page counts as unreadable and not just
    // its start.
    EXPECT_TRUE(IsBadReadPtr(static_cast<const char*>(page.address()) + page.size() - 1, 1));
    EXPECT_TRUE(IsBadReadPtr(nullptr, 1));
    // Nothing to read is never bad.
    EXPECT_FALSE(IsBadReadPtr(page.address(), 0));
    std::vector<char> heap(64);
    EXPECT_FALSE(IsBadReadPtr(heap.data(), heap.size()));
}

TEST(GetWindowsDirectoryATest, ReturnsLengthOrNeededSize) {
    const UINT needed = GetWindowsDirectoryA(nullptr, 0);
    // The needed size includes the terminator, so a value above 1 means a folder name that is not
    // empty.
    ASSERT_GT(needed, 1u);
    // Filled with 'x' so that the zero found at the end must have been written by the call.
    std::vector<char> exact(needed, 'x');
    EXPECT_EQ(needed - 1, GetWindowsDirectoryA(exact.data(), needed));
    EXPECT_EQ('\0', exact[needed - 1]);
    EXPECT_EQ(needed - 1, std::strlen(exact.data()));
    std::vector<char> small(needed - 1, 'x');
    // One byte short returns the needed size again. A result at least as large as the buffer
    // therefore tells a caller that the text did not fit.
    EXPECT_EQ(needed, GetWindowsDirectoryA(small.data(), needed - 1));
}

// An INI file's section as the module reads pixoconf.ini: the entries of
// the section named without regard to letter case, blanks around names and
// values dropped, comments left out; a list that does not fit is cut.
TEST(GetPrivateProfileSectionATest, ReadsTheSectionsEntries) {
    const kru::test::ScratchFolder folder;
    const std::string path =
        folder.Write("pixoconf.ini",
                     "[Other]\r\nimg0=1,img9\r\n[lastinterface]\r\n; a comment\r\nimg0=10597059,img0.iid\r\n"
                     "  img1 = 12648430,img1  \r\n[Tail]\r\nx=y\r\n");
    char list[256];
    std::memset(list, 'x', sizeof list);
    const char expected[] = "img0=10597059,img0.iid\0img1=12648430,img1\0";
    EXPECT_EQ(DWORD(sizeof expected - 1), GetPrivateProfileSectionA("LastInterface", list, sizeof list, path.c_str()));
    EXPECT_EQ(0, std::memcmp(expected, list, sizeof expected));

    // Cut: what fits, then two zero bytes, and the size less two.
    std::memset(list, 'x', sizeof list);
    EXPECT_EQ(DWORD(10 - 2), GetPrivateProfileSectionA("LastInterface", list, 10, path.c_str()));
    EXPECT_EQ('\0', list[8]);
    EXPECT_EQ('\0', list[9]);

    // The first entry and its zero byte fill all but the last byte: the
    // second does not fit at all.
    std::memset(list, 'x', sizeof list);
    EXPECT_EQ(DWORD(24 - 2), GetPrivateProfileSectionA("LastInterface", list, 24, path.c_str()));
    EXPECT_EQ(0, std::memcmp("img0=10597059,img0.iid\0\0x", list, 25));

    std::memset(list, 'x', sizeof list);
    EXPECT_EQ(0u, GetPrivateProfileSectionA("Missing", list, sizeof list, path.c_str()));
    EXPECT_EQ('\0', list[0]);
    EXPECT_EQ(0u, GetPrivateProfileSectionA("LastInterface", list, sizeof list, (path + ".gone").c_str()));
    EXPECT_EQ('\0', list[0]);
}

}  // namespace
