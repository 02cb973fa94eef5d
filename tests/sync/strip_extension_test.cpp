#include "sync/strip_extension.h"

#include <gtest/gtest.h>

TEST(StripExtension, RemovesOnlyTheLastExtension) {
    // Only the last dot counts: "area-scan.cam.icd" keeps ".cam", ".." keeps its first dot, and
    // ".iid" becomes empty.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"img0.iid", "img0"},      {"img1", "img1"}, {"area-scan.cam.icd", "area-scan.cam"}, {".iid", ""}, {"", ""},
        {"trailing.", "trailing"}, {"..", "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StripExtension(c.name), c.expected);
    }
}
