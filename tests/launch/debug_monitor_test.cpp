// The debug monitor: the log file natively, the debug-print exception under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explorer/launch/debug_monitor.h"
#include "platform/winapi.h"

namespace {

// Writes debug output in this process and reads it back through a DebugMonitor, either by asking
// for the lines or by a callback. Text is split at newlines, not at calls, so one line may come
// from two calls and one call may give two lines.
TEST(DebugMonitorTest, CapturesEveryLineWrittenBeforeTheCallInOrder) {
    kru::launch::DebugMonitor monitor;
    OutputDebugStringA("Synchronize: start\n");
    for (int i = 0; i < 20; ++i) OutputDebugStringA(("line " + std::to_string(i) + "\n").c_str());
    OutputDebugStringA("joined ");
    OutputDebugStringA("text\n");
    OutputDebugStringA("unterminated");
    const std::vector<std::string> lines = monitor.Lines();
    ASSERT_EQ(23u, lines.size());
    EXPECT_EQ("Synchronize: start", lines[0]);
    EXPECT_EQ("line 19", lines[20]);
    EXPECT_EQ("joined text", lines[21]);
    EXPECT_EQ("unterminated", lines[22]);

    monitor.Clear();
    OutputDebugStringA("after clear\n");
    EXPECT_EQ(std::vector<std::string>{"after clear"}, monitor.Lines());
}

TEST(DebugMonitorTest, CallbackSeesEachCompleteLine) {
    std::vector<std::string> seen;
    {
        kru::launch::DebugMonitor monitor([&](const std::string& line) { seen.push_back(line); });
        OutputDebugStringA("first\n");
        OutputDebugStringA("second\nthird\n");
        // The result is dropped: the call is there to have everything written so far read before
        // the monitor goes.
        monitor.Lines();
    }
    EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), seen);
}

}  // namespace
