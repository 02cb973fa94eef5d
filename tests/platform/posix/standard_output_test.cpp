// The standard output written in one piece, natively: the text as given,
// after what the stream still held, and a closed pipe as EPIPE.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/standard_output.h"
#include "tests/support/scratch_folder.h"

namespace {

// Points the standard output at fd for its life, and back.
class StdoutTo {
public:
    explicit StdoutTo(int fd) : kept_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        dup2(fd, STDOUT_FILENO);
    }
    ~StdoutTo() {
        std::fflush(stdout);
        dup2(kept_, STDOUT_FILENO);
        close(kept_);
    }

private:
    int kept_;
};

TEST(StandardOutputTest, WritesTheTextAsGivenAfterWhatTheStreamHeld) {
    const kru::test::ScratchFolder folder;
    const std::string path = folder.File("out.txt");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    {
        const StdoutTo redirect(fd);
        std::fputs("held ", stdout);
        EXPECT_EQ(0, kru::platform::WriteStandardOutput("a\nb\r\n\n" + std::string(100000, 'x')));
    }
    close(fd);
    EXPECT_EQ("held a\nb\r\n\n" + std::string(100000, 'x'), folder.Read("out.txt"));
}

TEST(StandardOutputTest, AClosedPipeIsEpipe) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(0, pipe(ends));
    close(ends[0]);
    void (*const previous)(int) = signal(SIGPIPE, SIG_IGN);
    int error = -1;
    {
        const StdoutTo redirect(ends[1]);
        error = kru::platform::WriteStandardOutput("lost\n");
    }
    signal(SIGPIPE, previous);
    close(ends[1]);
    EXPECT_EQ(EPIPE, error);
}

}  // namespace
