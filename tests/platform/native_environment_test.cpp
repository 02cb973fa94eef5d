// What the native layer takes from the environment: the Windows folder and
// the debug log, both read at every call.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "explorer/launch/scoped_env.h"
#include "platform/environment.h"
#include "tests/support/scratch_folder.h"
#include "platform/winapi.h"

namespace {

// The tests put a known value into a variable, or pass text straight to the number parser, and
// compare the results exactly. Each ScopedEnv sits in its own scope, so the calls under test run
// while exactly that setting holds. A call that remembered an earlier value would fail here,
// because the same function is called again after its variable has changed.
TEST(NativeEnvironmentTest, WindowsDirectoryComesFromKruWindir) {
    {
        kru::launch::ScopedEnv windir("KRU_WINDIR", std::string("/machine/windows"));
        char buffer[64];
        // The return value counts 16 characters and leaves out the terminator, although the buffer
        // has room for 64.
        EXPECT_EQ(16u, GetWindowsDirectoryA(buffer, sizeof buffer));
        EXPECT_STREQ("/machine/windows", buffer);
    }
    kru::launch::ScopedEnv unset("KRU_WINDIR", std::nullopt);
    char current[4096];
    ASSERT_NE(nullptr, getcwd(current, sizeof current));
    char buffer[4096];
    // Without the variable the answer is the current folder, so the expected text is taken from
    // getcwd at run time.
    EXPECT_EQ(std::strlen(current), GetWindowsDirectoryA(buffer, sizeof buffer));
    EXPECT_STREQ(current, buffer);
}

TEST(NativeEnvironmentTest, DebugTextsAreAppendedToTheLogNamedAtEachCall) {
    kru::test::ScratchFolder folder;
    {
        kru::launch::ScopedEnv log("KRU_DEBUG_LOG", folder.File("first.log"));
        OutputDebugStringA("one\n");
        OutputDebugStringA("two");
    }
    {
        kru::launch::ScopedEnv log("KRU_DEBUG_LOG", folder.File("second.log"));
        OutputDebugStringA("three\n");
        // A null text must neither crash nor write: second.log ends up holding just "three\n".
        OutputDebugStringA(nullptr);
    }
    EXPECT_EQ("one\ntwo", folder.Read("first.log"));
    EXPECT_EQ("three\n", folder.Read("second.log"));
}

// Numbers in KRU_* variables: digits only, within their bound, never
// wrapped around; a refusal names the variable and the text.
TEST(NativeEnvironmentTest, NumbersAreReadWithinTheirBound) {
    const struct {
        const char* text;
        uint64_t max;
        std::optional<uint64_t> value;
    } rows[] = {
        {"0", 10, 0},
        {"10", 10, 10},
        {"11", 10, std::nullopt},
        {"18446744073709551615", UINT64_MAX, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, std::nullopt},
        {"99999999999999999999999", UINT64_MAX, std::nullopt},
        {"-1", 10, std::nullopt},
        {"+1", 10, std::nullopt},
        {" 1", 10, std::nullopt},
        {"1ms", 10, std::nullopt},
        {"", 10, std::nullopt},
        {"7", 5, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::string why;
        // 18446744073709551616 is UINT64_MAX plus one; a parser that wrapped would return 0 and
        // pass the bound check.
        EXPECT_EQ(row.value, kru::platform::ParseBoundedNumber("KRU_X", row.text, row.max, why));
        if (!row.value) {
            EXPECT_EQ("KRU_X=" + std::string(row.text) + ": not a whole number from 0 to " + std::to_string(row.max),
                      why);
        }
    }
}

}  // namespace
