// The standard output written in one piece on Windows: each LF as CR LF, as
// the text-mode stream wrote it, and a pipe without a reader as EPIPE.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/standard_output.h"
#include "platform/winapi.h"
#include "tests/support/scratch_folder.h"

namespace {

// WriteStandardOutput with the standard output handle pointed at handle
// for the call.
int WriteThrough(HANDLE handle, const std::string& text) {
    const HANDLE kept = GetStdHandle(STD_OUTPUT_HANDLE);
    std::fflush(stdout);
    SetStdHandle(STD_OUTPUT_HANDLE, handle);
    const int error = kru::platform::WriteStandardOutput(text);
    SetStdHandle(STD_OUTPUT_HANDLE, kept);
    return error;
}

TEST(StandardOutputTest, WritesEachLineEndAsCrLf) {
    const kru::test::ScratchFolder folder;
    const std::string path = folder.File("out.txt");
    {
        const UniqueFileHandle file(
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        EXPECT_EQ(0, WriteThrough(file.get(), "a\nb\r\n\n" + std::string(100000, 'x')));
    }
    EXPECT_EQ("a\r\nb\r\r\n\r\n" + std::string(100000, 'x'), folder.Read("out.txt"));
}

TEST(StandardOutputTest, APipeWithoutItsReaderIsEpipe) {
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
    const UniqueKernelHandle writeEnd(writer);
    { const UniqueKernelHandle readEnd(reader); }  // the reader goes before the write
    EXPECT_EQ(EPIPE, WriteThrough(writeEnd.get(), "lost\n"));
}

}  // namespace
