// A file's identity: the same while the file stays, another once it is
// rewritten; settled shortly after its last write (a refresh of a folder
// reset just before it keeps what it read), none for a folder or nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/file_identity.h"
#include "tests/support/scratch_folder.h"

namespace {

using kru::platform::FileIdentity;
using kru::platform::IdentifyFile;

TEST(FileIdentityTest, SettlesShortlyAfterTheLastWriteAndChangesWithTheFile) {
    const kru::test::ScratchFolder folder;
    const std::string path = folder.Write("camera.icd", "[camera]\nmodel = AS-640\n");
    // Longer than the clock's tick on both targets (the coarse clock
    // natively, two increments of the system time on Windows).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    FileIdentity first;
    bool settled = false;
    ASSERT_TRUE(IdentifyFile(path, first, settled));
    EXPECT_TRUE(settled);
    FileIdentity again;
    ASSERT_TRUE(IdentifyFile(path, again, settled));
    EXPECT_EQ(first, again);
    folder.Write("camera.icd", "[camera]\nmodel = AS-1280\n");
    FileIdentity rewritten;
    ASSERT_TRUE(IdentifyFile(path, rewritten, settled));
    EXPECT_NE(first, rewritten);
}

TEST(FileIdentityTest, NoneForAFolderOrNothing) {
    const kru::test::ScratchFolder folder;
    for (const std::string& path : {folder.path(), folder.File("absent.icd")}) {
        FileIdentity identity;
        bool settled = true;
        EXPECT_FALSE(IdentifyFile(path, identity, settled)) << path;
        EXPECT_FALSE(settled) << path;
    }
}

}  // namespace
