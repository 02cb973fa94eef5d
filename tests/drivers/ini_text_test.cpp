#include <gtest/gtest.h>

#include "drivers/common/ini_text.h"

using kru::drivers::IniStatus;
using kru::drivers::kMaxIniBytes;
using kru::drivers::IniParseResult;
using kru::drivers::IniDocument;
using kru::drivers::ParseIniText;
using kru::drivers::ParseIniNumber;

namespace {

// Reports a failed parse with its line and still returns the document, because gtest's ASSERT
// macros need a function returning void. The caller's own checks then run on.
IniDocument Parsed(const std::string& text) {
    IniDocument document;
    const IniParseResult result = ParseIniText(text, document);
    EXPECT_TRUE(result.ok()) << "line " << result.line;
    return document;
}

// Blanks, comments, the byte order mark and each line's own ending must survive, so a rewrite that
// settled on one line ending would fail the mixed row.
TEST(IniText, UntouchedTextIsWrittenBackByteForByte) {
    const struct {
        const char* name;
        std::string text;
    } rows[] = {
        {"comments and blanks", "; head\n\n[a]\n  key =  value  ; note\n# other\n\n[b]\nx=1\n"},
        {"crlf", "[a]\r\nk = v\r\n"},
        {"mixed line ends", "[a]\r\nk = v\nj = w\r\n"},
        {"no final line end", "[a]\nk = v"},
        {"byte order mark", "\xEF\xBB\xBF[a]\nk = v\n"},
        {"empty", ""},
        {"only comments", ";x\n#y\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Parsed(row.text).Serialize(), row.text);
    }
}

// A ; or # inside a value begins a comment when a blank comes before it: "a;b ; comment" reads as
// "a;b", and "x#y # c" as "x#y".
TEST(IniText, ReadsValuesWithoutInlineCommentsAndNamesWithoutCase) {
    const IniDocument document = Parsed("[Camera]\nName = a;b ; comment\nEmpty =\nHash = x#y # c\n");
    ASSERT_NE(document.Find("camera", "name"), nullptr);
    EXPECT_EQ(*document.Find("CAMERA", "NAME"), "a;b");
    EXPECT_EQ(*document.Find("camera", "empty"), "");
    EXPECT_EQ(*document.Find("camera", "hash"), "x#y");
    // Null means that the key or section is absent, while a key with nothing after its = gives an
    // empty string.
    EXPECT_EQ(document.Find("camera", "missing"), nullptr);
    EXPECT_EQ(document.Find("other", "name"), nullptr);
    EXPECT_EQ(document.SectionNames(), std::vector<std::string>{"Camera"});
}

TEST(IniText, SectionsHoldEachSectionsItemsInFileOrder) {
    const IniDocument document =
        Parsed("; head\n[Board1]\nserial = 0x2\n\n; between\n[empty]\n[board0]\nSerial = 1 ; c\npciid = 7\n");
    using Items = std::vector<std::pair<std::string, std::string>>;
    const std::vector<std::pair<std::string, Items>> expected = {
        {"Board1", {{"serial", "0x2"}}}, {"empty", {}}, {"board0", {{"Serial", "1"}, {"pciid", "7"}}}};
    EXPECT_EQ(document.Sections(), expected);
    for (const auto& [section, items] : expected) EXPECT_EQ(document.Items(section), items) << section;
}

TEST(IniText, RefusesMalformedTextAndLeavesTheDocumentAlone) {
    const struct {
        const char* name;
        // An explicit length lets the nul row hold all 12 bytes; built from a plain literal it
        // would stop at the nul and leave well-formed text.
        std::string text;
        IniStatus status;
        // Counted from 1; 0 goes with a text refused as a whole, where no single line is at fault.
        std::size_t line;
    } rows[] = {
        {"key before any section", "k = v\n", IniStatus::kMalformed, 1},
        {"line without =", "[a]\njust text\n", IniStatus::kMalformed, 2},
        {"unclosed section", "[a\n", IniStatus::kMalformed, 1},
        {"text after section", "[a] b\n", IniStatus::kMalformed, 1},
        {"empty section name", "[ ]\n", IniStatus::kMalformed, 1},
        {"empty key", "[a]\n = v\n", IniStatus::kMalformed, 2},
        {"nul byte", std::string("[a]\nk = v\0w\n", 12), IniStatus::kMalformed, 2},
        {"carriage return inside a line", "[a]\nk = v\rw\n", IniStatus::kMalformed, 2},
        {"section twice, other case", "[a]\n[A]\n", IniStatus::kDuplicate, 2},
        {"key twice, other case", "[a]\nk = 1\nK = 2\n", IniStatus::kDuplicate, 3},
        {"too large", std::string(kMaxIniBytes + 1, ';'), IniStatus::kTooLarge, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        IniDocument document = Parsed("[keep]\nk = v\n");
        const IniParseResult result = ParseIniText(row.text, document);
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.line, row.line);
        EXPECT_EQ(document.Serialize(), "[keep]\nk = v\n");
    }
}

// The limit itself is accepted and one byte more is kTooLarge, so this and the "too large" row fix
// both sides of the boundary.
TEST(IniText, AcceptsTextAtTheSizeLimit) {
    IniDocument document;
    EXPECT_TRUE(ParseIniText(std::string(kMaxIniBytes, ';'), document).ok());
}

TEST(IniText, SetKeepsSpacingAndCommentsAndAddsKeysInPlace) {
    IniDocument document = Parsed("[a]\n  k  =  old  ; note\nblank = ;c\n; trailing comment\n\n[b]\nx = 1\n");
    ASSERT_TRUE(document.Set("A", "K", "new"));
    // A blank has to go in before ;c, since "filled;c" would read back as one value.
    ASSERT_TRUE(document.Set("a", "blank", "filled"));
    // A new key follows the section's last key, ahead of the trailing comment, and a new section
    // goes to the end of the text.
    ASSERT_TRUE(document.Set("a", "added", "2"));
    ASSERT_TRUE(document.Set("c", "y", "3"));
    EXPECT_EQ(document.Serialize(),
              "[a]\n  k  =  new  ; note\nblank = filled ;c\nadded = 2\n; trailing comment\n\n[b]\nx = 1\n"
              "[c]\ny = 3\n");
    // What was written reads back as set.
    const IniDocument reread = Parsed(document.Serialize());
    EXPECT_EQ(*reread.Find("a", "blank"), "filled");
    EXPECT_EQ(*reread.Find("a", "k"), "new");
}

// The last line first gets the line end it lacked, or j = w would run on from k = v. The added
// lines end in \r\n like the one already there.
TEST(IniText, AddsLinesAfterALastLineWithoutLineEnd) {
    IniDocument document = Parsed("[a]\r\nk = v");
    ASSERT_TRUE(document.Set("a", "j", "w"));
    ASSERT_TRUE(document.Set("b", "x", "y"));
    EXPECT_EQ(document.Serialize(), "[a]\r\nk = v\r\nj = w\r\n[b]\r\nx = y\r\n");
}

// Each of these would be misread or refused when parsed again: "v ; w" would come back as "v", and
// " v" without its blank.
TEST(IniText, RefusesTextThatWouldNotReadBack) {
    const struct {
        const char* name;
        std::string section, key, value;
    } rows[] = {
        {"newline in value", "a", "k", "v\nw"},
        {"comment in value", "a", "k", "v ; w"},
        {"value starting a comment", "a", "k", ";v"},
        {"outer blanks in value", "a", "k", " v"},
        {"equals in key", "a", "k=1", "v"},
        {"empty key", "a", "", "v"},
        {"key starting a comment", "a", ";k", "v"},
        {"bracket in section", "a]", "k", "v"},
        {"empty section", "", "k", "v"},
        {"nul in value", "a", "k", std::string("v\0", 2)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        IniDocument document = Parsed("[a]\nk = old\n");
        EXPECT_FALSE(document.Set(row.section, row.key, row.value));
        EXPECT_EQ(document.Serialize(), "[a]\nk = old\n");
    }
}

// Removing the last line takes the line end before it too, so the text still ends without one. The
// [b] header stays although no key is left under it.
TEST(IniText, RemoveTakesOnlyTheNamedKey) {
    IniDocument document = Parsed("[a]\nk = 1\nj = 2\n[b]\nk = 3");
    EXPECT_FALSE(document.Remove("a", "missing"));
    EXPECT_FALSE(document.Remove("missing", "k"));
    EXPECT_TRUE(document.Remove("b", "k"));
    EXPECT_TRUE(document.Remove("A", "K"));
    EXPECT_EQ(document.Serialize(), "[a]\nj = 2\n[b]");
}

// The bound is on the value, not on the digit count: 4294967296 is 2^32 and one too many, while
// fifteen digits with leading zeros give 12, read as decimal and not as octal.
TEST(IniText, NumbersAreDecimalOrHexWithin32Bits) {
    const struct {
        const char* text;
        bool ok;
        uint32_t value;
    } rows[] = {
        {"0", true, 0},
        {"4294967295", true, 0xFFFFFFFFu},
        {"0xFFFFFFFF", true, 0xFFFFFFFFu},
        {"0x00A1b2C3", true, 0x00A1B2C3u},
        {"0X10", true, 0x10},
        {"000000000000012", true, 12},
        {"4294967296", false, 0},
        {"0x100000000", false, 0},
        {"0x", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {"12 ", false, 0},
        {"1e3", false, 0},
        {"0x1g", false, 0},
        {"ten", false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        uint32_t value = 0xdeadbeef;
        EXPECT_EQ(ParseIniNumber(row.text, value), row.ok);
        EXPECT_EQ(value, row.ok ? row.value : 0xdeadbeefu);
    }
}

}  // namespace
