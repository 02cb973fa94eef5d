#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "platform/posix/environment_watch.h"
#include "platform/posix/kernel.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"

namespace {

// Writes the whole text, again after a signal; a write that fails is given
// up (debug output has nowhere to report its own failure).
void WriteAll(int fd, const char* text, size_t size) {
    while (size > 0) {
        const ssize_t wrote = write(fd, text, size);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += wrote;
        size -= size_t(wrote);
    }
}

// WriteAll to a descriptor that may be a pipe (standard error, say): one
// whose reader is gone fails the write with EPIPE instead of raising
// SIGPIPE, which would end the process: the signal is blocked in this thread
// for the write and a SIGPIPE the write raised is taken back.
void WriteAllToPipe(int fd, const char* text, size_t size) {
    sigset_t pipe, previous;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    const bool wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    const bool blocked = pthread_sigmask(SIG_BLOCK, &pipe, &previous) == 0;
    errno = 0;
    WriteAll(fd, text, size);
    const bool broken = errno == EPIPE;
    if (!blocked) return;
    if (broken && !wasPending) {
        const timespec now{0, 0};
        (void)sigtimedwait(&pipe, nullptr, &now);  // the SIGPIPE of this write, if it was raised
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Opens the log to append to it, a regular file only: never through a link
// (the log may sit in a folder others write) and never waiting on a FIFO
// (O_NONBLOCK; it means nothing to a regular file's writes). So no write of
// the log can raise SIGPIPE.
kru::platform::OpenStatus OpenLog(const std::string& path, UniqueFd& fd) {
    fd.reset(open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd) {
        return errno == ENXIO || errno == ELOOP ? kru::platform::OpenStatus::kNotRegular
                                                : kru::platform::OpenStatus::kMissing;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return kru::platform::OpenStatus::kNotRegular;
    return kru::platform::OpenStatus::kOpened;
}

// KRU_DEBUG_LOG, looked up again only when the environment changed.
std::mutex theLogMutex;
kru::posix::WatchedVariable theLogVariable("KRU_DEBUG_LOG");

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
    WriteAllToPipe(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

extern "C" KRUWIN_API void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) return;
    const size_t size = std::strlen(text);
    // Opened and closed at every call: a reader sees each text whole as soon
    // as the call returns, and a test may point the variable elsewhere at any
    // time. Appending keeps texts of several writers apart. The open is made
    // under the lock, so that the name is not copied.
    UniqueFd fd;
    kru::platform::OpenStatus status = kru::platform::OpenStatus::kMissing;
    std::string refused;
    int openError = 0;
    {
        const std::lock_guard<std::mutex> guard(theLogMutex);
        const std::optional<std::string>& log = theLogVariable.Get();
        if (log && !log->empty()) {
            status = OpenLog(*log, fd);
            openError = errno;
            if (status != kru::platform::OpenStatus::kOpened) refused = *log;
        }
    }
    if (status == kru::platform::OpenStatus::kOpened) {
        WriteAll(fd.get(), text, size);
        return;
    }
    if (!refused.empty()) {
        errno = openError;  // what SayLogRefused names
        SayLogRefused(refused, status);
    }
    WriteAllToPipe(STDERR_FILENO, text, size);
}
