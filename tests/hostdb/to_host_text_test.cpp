// ToHostText: narrow ANSI text to the host's UTF-16.
#include <gtest/gtest.h>

#include "hostdb/to_host_text.h"
#include "tests/hostdb/wide_text.h"

using kru::test::W;

namespace {

// Runs ToHostText over a table of narrow texts and compares each result with a UTF-16 text written
// out by hand.
TEST(HostText, ConvertsThroughTheAnsiCodePage) {
    struct Row {
        const char* name;
        std::string narrow;
        KruWString wide;
    };
    // The NUL row passes the length 8, since std::string built from the bare literal would already
    // stop after "img".
    const Row rows[] = {
        {"empty", "", W(u"")},
        {"ascii", "img0", W(u"img0")},
        {"latin", "Caf\xE9 \xB5", W(u"Caf\u00E9 \u00B5")},
        {"up to the first NUL", std::string("img\0tail", 8), W(u"img")},
        {"long", std::string(5000, 'x'), KruWString(5000, WCHAR('x'))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.wide, ToHostText(row.narrow));
    }
}

}  // namespace
