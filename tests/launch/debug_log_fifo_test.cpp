// A FIFO put at the name of a native debug log: the debug output never
// waits on it nor dies of SIGPIPE writing it, and the monitor stops reading
// and says why, keeping the lines it had.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "explorer/launch/debug_monitor.h"
#include "platform/environment.h"
#include "platform/winapi.h"
#include "tests/support/scratch_folder.h"

namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;

// The log the monitor made in folder (debug.log.kru-<pid>-<hex>.new).
std::string LogIn(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("debug.log.", 0) == 0) return entry.path().string();
    }
    return std::string();
}

TEST(DebugLogFifoTest, AFifoAtTheLogIsNeitherWaitedOnNorWrittenAndTheMonitorSaysSo) {
    // With a reader on the FIFO the writer's open succeeds: a write would
    // block once the pipe is full, and raise SIGPIPE once the reader went.
    for (const bool reader : {false, true}) {
        SCOPED_TRACE(reader ? "a reader holds the FIFO" : "no reader");
        const kru::test::ScratchFolder folder;
        kru::launch::DebugMonitor monitor(kru::launch::DebugMonitor::LineCallback(), folder.path());
        OutputDebugStringA("before\n");
        ASSERT_EQ(std::vector<std::string>{"before"}, monitor.Lines());
        const std::string log = LogIn(folder.path());
        ASSERT_FALSE(log.empty());
        ASSERT_EQ(kru::platform::GetEnv("KRU_DEBUG_LOG").value_or(""), log);
        ASSERT_EQ(0, std::remove(log.c_str()));
        ASSERT_EQ(0, mkfifo(log.c_str(), 0600));
        const int fd = reader ? open(log.c_str(), O_RDONLY | O_NONBLOCK) : -1;

        testing::internal::CaptureStderr();
        OutputDebugStringA("after\n");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_THAT(said, HasSubstr(log + ": not a regular file"));
        EXPECT_THAT(said, HasSubstr("after\n")) << "the text goes to standard error instead";
        if (fd >= 0) {
            char byte = 0;
            EXPECT_NE(1, read(fd, &byte, 1)) << "the FIFO was written";
            close(fd);
        }
        EXPECT_EQ(std::vector<std::string>{"before"}, monitor.Lines()) << "the lines read before are kept";
        // Its poller may have looked between the removal and the FIFO.
        EXPECT_THAT(monitor.Failure(), AnyOf(HasSubstr(log + " is no longer a regular file"),
                                             HasSubstr(log + " can no longer be opened")));
    }
}

}  // namespace
