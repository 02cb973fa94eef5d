// TemporaryFolder::ClearStale: folders of processes that ended go, the rest
// stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "explorer/launch/scoped_env.h"
#include "explorer/launch/temporary_folder.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Above every process id a system hands out, so never a running process.
const char kEnded[] = "kru-2147483646-abcdef";

TEST(TemporaryFolderTest, ClearStaleRemovesOnlyFoldersOfEndedProcesses) {
    const kru::test::ScratchFolder base;
    kru::launch::ScopedEnv environment;
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) environment.Set(name, base.path());

    const kru::launch::TemporaryFolder live;  // this process's, inside base
    ASSERT_EQ(fs::path(live.path()).parent_path(), fs::path(base.path()));
    ASSERT_TRUE(fs::create_directory(base.File(kEnded)));
    base.Write(std::string(kEnded) + "/debug.log", "PIXO KORU: a killed run\n");
    ASSERT_TRUE(fs::create_directory(base.File("kru-notapid-abcdef")));
    base.Write("kru-2147483645-abcdef", "a file, not a folder");

    EXPECT_EQ(kru::launch::TemporaryFolder::ClearStale(), 1);

    EXPECT_FALSE(fs::exists(base.File(kEnded)));
    for (const std::string& kept : {live.path(), base.File("kru-notapid-abcdef"), base.File("kru-2147483645-abcdef")}) {
        SCOPED_TRACE(kept);
        EXPECT_TRUE(fs::exists(kept));
    }
    EXPECT_EQ(kru::launch::TemporaryFolder::ClearStale(), 0);
}

}  // namespace
