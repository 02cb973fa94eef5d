// The native board map lock's file (platform/posix): made for every user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "boards/board_map_lock.h"
#include "tests/support/scratch_registry.h"

namespace {

// Natively the lock is a file beside the hive: one that every user of the
// machine can open, whatever the umask of the process that made it.
TEST(BoardMapLockTest, TheLockFileEveryUserCanOpen) {
    kru::test::ScratchRegistry registry;
    const mode_t previous = umask(022);
    {
        const BoardMapLock lock;
        EXPECT_TRUE(lock.held());
    }
    umask(previous);
    struct stat info {};
    ASSERT_EQ(0, stat((registry.HivePath() + ".mutex.Global_PIXO_KORU_board_map").c_str(), &info));
    EXPECT_EQ(0666u, info.st_mode & 0777u);
}

}  // namespace
