// What the native layer takes from the environment: the Windows folder and
// the debug log, both read at every call.
#include <gtest/gtest.h>

#include <string>

#include "explorer/launch/scoped_env.h"
#include "tests/support/scratch_folder.h"
#include "platform/winapi.h"

namespace {

TEST(NativeEnvironmentTest, WindowsDirectoryComesFromKruWindir) {
    {
        kru::launch::ScopedEnv windir("KRU_WINDIR", std::string("/machine/windows"));
        char buffer[64];
        EXPECT_EQ(16u, GetWindowsDirectoryA(buffer, sizeof buffer));
        EXPECT_STREQ("/machine/windows", buffer);
    }
    kru::launch::ScopedEnv unset("KRU_WINDIR", std::nullopt);
    char current[4096];
    ASSERT_NE(nullptr, getcwd(current, sizeof current));
    char buffer[4096];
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
        OutputDebugStringA(nullptr);
    }
    EXPECT_EQ("one\ntwo", folder.Read("first.log"));
    EXPECT_EQ("three\n", folder.Read("second.log"));
}

}  // namespace
