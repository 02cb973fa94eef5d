// The Windows debug monitor takes the debug-print exception in this
// process: texts of any thread are in the stream when their call returns,
// a second monitor is refused while one runs, and once the monitor is gone
// OutputDebugStringA is an ordinary call again.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "explorer/launch/debug_monitor.h"
#include "platform/winapi.h"

namespace {

DWORD WINAPI WriteFromThread(void*) {
    for (int i = 0; i < 3; ++i) OutputDebugStringA(("thread " + std::to_string(i) + "\n").c_str());
    return 0;
}

TEST(DebugPrintTest, TextsOfEveryThreadAreTakenAsTheirCallsReturn) {
    kru::launch::DebugMonitor monitor;
    OutputDebugStringA("main\n");
    const UniqueKernelHandle thread(CreateThread(nullptr, 0, &WriteFromThread, nullptr, 0, nullptr));
    ASSERT_TRUE(thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.get(), 10000));
    EXPECT_EQ((std::vector<std::string>{"main", "thread 0", "thread 1", "thread 2"}), monitor.Lines());
}

TEST(DebugPrintTest, OneMonitorAtATimeAndNoneAfterIt) {
    {
        kru::launch::DebugMonitor first;
        EXPECT_THROW(kru::launch::DebugMonitor second, std::runtime_error);
        OutputDebugStringA("kept\n");
        EXPECT_EQ(std::vector<std::string>{"kept"}, first.Lines()) << "the refused second left the first alone";
    }
    OutputDebugStringA("nobody takes this\n");
    kru::launch::DebugMonitor next;
    OutputDebugStringA("next\n");
    EXPECT_EQ(std::vector<std::string>{"next"}, next.Lines());
}

}  // namespace
