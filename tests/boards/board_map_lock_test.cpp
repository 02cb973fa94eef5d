// The lock around the board bookkeeping: held when free, and a pass that
// cannot get it within the bound goes on without it and says so.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "boards/board_map_lock.h"
#include "explorer/launch/debug_monitor.h"
#include "tests/support/mutex_holder.h"
#include "tests/support/scratch_registry.h"
#include "platform/winapi.h"

namespace {

const std::string kGoingOn(kWithoutLockLine, std::strlen(kWithoutLockLine) - 1);

TEST(BoardMapLockTest, HeldWhenFreeAndNotAfterTheBoundWhileAnotherHoldsIt) {
    kru::test::ScratchRegistry registry;
    kru::launch::DebugMonitor debug;
    {
        const BoardMapLock lock;
        EXPECT_TRUE(lock.held());
        // Another pass meanwhile: it waits out its bound and goes on.
        bool otherHeld = true;
        std::thread other([&] { otherHeld = BoardMapLock(50).held(); });
        other.join();
        EXPECT_FALSE(otherHeld);
    }
    EXPECT_EQ(std::vector<std::string>{kGoingOn}, debug.Lines());
    debug.Clear();
    // Released with the first lock: free again.
    bool otherHeld = false;
    std::thread other([&] { otherHeld = BoardMapLock(50).held(); });
    other.join();
    EXPECT_TRUE(otherHeld);
    EXPECT_EQ(std::vector<std::string>{}, debug.Lines());
}

TEST(BoardMapLockTest, AHolderThatDiedIsTakenOverSilently) {
    kru::test::ScratchRegistry registry;
    kru::launch::DebugMonitor debug;
    // Windows drops a mutex with its last handle: this one keeps it.
    const UniqueKernelHandle keeper(CreateMutexA(nullptr, /*initialOwner=*/FALSE, BoardMapLock::kName));
    ASSERT_TRUE(keeper);
    ASSERT_TRUE(kru::test::EndMutexHolderWithoutRelease(BoardMapLock::kName));
    EXPECT_TRUE(BoardMapLock(5000).held());
    EXPECT_EQ(std::vector<std::string>{}, debug.Lines());
}

}  // namespace
