#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/posix/kernel.h"
#include "platform/regular_file.h"

namespace {

// Writes the whole text, again after a signal; a write that fails is given
// up (debug output has nowhere to report its own failure). A pipe whose
// reader is gone (standard error, say) fails the write with EPIPE instead
// of raising SIGPIPE, which would end the process: the signal is blocked in
// this thread for the write and a SIGPIPE the write raised is taken back.
void WriteAll(int fd, const char* text, size_t size) {
    sigset_t pipe, previous;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    const bool wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    const bool blocked = pthread_sigmask(SIG_BLOCK, &pipe, &previous) == 0;
    bool broken = false;
    while (size > 0) {
        const ssize_t wrote = write(fd, text, size);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            broken = errno == EPIPE;
            break;
        }
        text += wrote;
        size -= size_t(wrote);
    }
    if (!blocked) return;
    if (broken && !wasPending) {
        const timespec now{0, 0};
        (void)sigtimedwait(&pipe, nullptr, &now);  // the SIGPIPE of this write, if it was raised
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Said once for each log in a row: the log that KRU_DEBUG_LOG names cannot
// take the texts, which go to standard error instead.
void SayLogRefused(const std::string& log, kru::platform::OpenStatus status) {
    static std::mutex mutex;
    static std::string said;  // the log last refused
    {
        const std::lock_guard<std::mutex> guard(mutex);
        if (said == log) return;
        said = log;
    }
    const std::string line = "kruwin: debug log " + log +
                             (status == kru::platform::OpenStatus::kNotRegular
                                  ? ": not a regular file (a FIFO, device, folder or link); not written"
                                  : ": cannot be opened (" + std::string(std::strerror(errno)) + ")") +
                             "; debug output goes to standard error\n";
    WriteAll(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

extern "C" KRUWIN_API void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) return;
    const size_t size = std::strlen(text);
    const std::optional<std::string> log = kru::platform::GetEnv("KRU_DEBUG_LOG");
    if (log && !log->empty()) {
        // Opened and closed at every call: a reader sees each text whole as
        // soon as the call returns, and a test may point the variable
        // elsewhere at any time. Appending keeps texts of several writers
        // apart. A regular file only, never through a link (the log may sit
        // in a folder others write) and never waiting on a FIFO.
        kru::platform::UniqueStdioFile file;
        const kru::platform::OpenStatus status =
            kru::platform::OpenRegularFile(*log, file.put(), kru::platform::OpenMode::kAppend);
        if (status == kru::platform::OpenStatus::kOpened) {
            WriteAll(fileno(file.get()), text, size);
            return;
        }
        SayLogRefused(*log, status);
    }
    WriteAll(STDERR_FILENO, text, size);
}
