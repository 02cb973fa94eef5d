// FileLock: a reader/writer lock between open files, natively and under Wine.
// Two owners in one process hold two open files, which lock each other as
// two processes do; the wait note is where the test lets the holders go.
#include "explorer/launch/file_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/scratch_folder.h"

namespace {

using kru::launch::FileLock;
using ::testing::HasSubstr;

TEST(FileLockTest, SharedHoldersShareAndAnExclusiveOneWaitsForThem) {
    const kru::test::ScratchFolder folder;
    const std::string path = folder.File("state.lock");
    const struct {
        const char* row;
        FileLock::Mode held;
        FileLock::Mode wanted;
        bool waits;
    } rows[] = {
        {"shared beside shared", FileLock::Mode::kShared, FileLock::Mode::kShared, false},
        {"exclusive after shared", FileLock::Mode::kShared, FileLock::Mode::kExclusive, true},
        {"shared after exclusive", FileLock::Mode::kExclusive, FileLock::Mode::kShared, true},
        {"exclusive after exclusive", FileLock::Mode::kExclusive, FileLock::Mode::kExclusive, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        std::optional<FileLock> held;
        held.emplace(path, row.held);
        bool waited = false;
        // The note comes before the wait: letting the holder go there is what
        // ends the wait, so a lock that does not wait never sees it.
        const FileLock wanted(path, row.wanted, [&] {
            waited = true;
            held.reset();
        });
        EXPECT_EQ(row.waits, waited);
    }
    EXPECT_TRUE(folder.Exists("state.lock")) << "the lock file stays for the next holder";
}

TEST(FileLockTest, ALockThatIsNotARegularFileIsRefused) {
    const kru::test::ScratchFolder folder;
    const std::string path = folder.File("lock");
    std::filesystem::create_directory(path);
    try {
        const FileLock lock(path, FileLock::Mode::kShared);
        ADD_FAILURE() << "a folder was taken as a lock";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr(path));
    }
}

}  // namespace
