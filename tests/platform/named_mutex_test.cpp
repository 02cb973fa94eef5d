// Named mutexes: one holder at a time across handles, threads and
// processes, a bounded wait, and a holder that ended without releasing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/mutex_holder.h"
#include "tests/support/scratch_registry.h"
#include "platform/winapi.h"

namespace {

const char kName[] = "Global\\kru test mutex";

class NamedMutexTest : public ::testing::Test {
protected:
    static UniqueKernelHandle Open() {
        UniqueKernelHandle mutex(CreateMutexA(nullptr, /*initialOwner=*/FALSE, kName));
        EXPECT_TRUE(mutex);
        return mutex;
    }
    // What another thread, with a handle of its own, gets from a wait; a
    // mutex it gets it releases again.
    static DWORD WaitElsewhere(DWORD milliseconds) {
        DWORD result = WAIT_FAILED;
        std::thread other([&] {
            UniqueKernelHandle mutex = Open();
            // A handle that does not own the mutex cannot release it.
            EXPECT_FALSE(ReleaseMutex(mutex.get()));
            result = WaitForSingleObject(mutex.get(), milliseconds);
            if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
                EXPECT_TRUE(ReleaseMutex(mutex.get()));
            }
        });
        other.join();
        return result;
    }

    kru::test::ScratchRegistry registry;
};

TEST_F(NamedMutexTest, OneHolderAtATime) {
    UniqueKernelHandle mine = Open();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mine.get(), 0));
    // The owner may take it again; it is free only once released as often.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mine.get(), 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitElsewhere(50));
    EXPECT_TRUE(ReleaseMutex(mine.get()));
    EXPECT_EQ(WAIT_TIMEOUT, WaitElsewhere(50));
    EXPECT_TRUE(ReleaseMutex(mine.get()));
    EXPECT_FALSE(ReleaseMutex(mine.get()));
    EXPECT_EQ(WAIT_OBJECT_0, WaitElsewhere(50));
    // Released there: free here again.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mine.get(), 0));
    EXPECT_TRUE(ReleaseMutex(mine.get()));
}

TEST_F(NamedMutexTest, AWaiterGetsItWhenTheHolderReleases) {
    UniqueKernelHandle mine = Open();
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mine.get(), 0));
    DWORD waited = WAIT_FAILED;
    std::thread waiter([&] { waited = WaitElsewhere(5000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Windows ties ownership to the thread: the owner releases.
    EXPECT_TRUE(ReleaseMutex(mine.get()));
    waiter.join();
    EXPECT_EQ(WAIT_OBJECT_0, waited);
}

TEST_F(NamedMutexTest, AHolderThatEndedWithoutReleasingIsTakenOver) {
    // Windows drops a mutex with its last handle: this one keeps it.
    const UniqueKernelHandle keeper = Open();
    ASSERT_TRUE(kru::test::EndMutexHolderWithoutRelease(kName));
    EXPECT_EQ(WAIT_ABANDONED, WaitElsewhere(5000));
    // Once taken over and released, it is an ordinary mutex again.
    EXPECT_EQ(WAIT_OBJECT_0, WaitElsewhere(5000));
}

TEST_F(NamedMutexTest, BadHandlesAndArguments) {
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(nullptr, 0));
    EXPECT_FALSE(ReleaseMutex(nullptr));
    EXPECT_FALSE(CloseHandle(nullptr));
}

// Natively the mutex is a lock file beside the hive, named after it.
TEST_F(NamedMutexTest, NativeLockFileLiesBesideTheHive) {
    if (registry.HivePath().empty()) GTEST_SKIP() << "a kernel object, not a file";
    UniqueKernelHandle mine = Open();
    EXPECT_TRUE(std::filesystem::is_regular_file(registry.HivePath() + ".mutex.Global_kru_test_mutex"));
}

}  // namespace
