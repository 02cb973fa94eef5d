#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/posix/kernel.h"
#include "platform/unique_fd.h"

namespace {
void WriteAll(int fd, const char* text, size_t size) {
    while (size > 0) {
        const ssize_t wrote = write(fd, text, size);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return;  // debug output has nowhere to report its own failure
        }
        text += wrote;
        size -= size_t(wrote);
    }
}
}  // namespace

extern "C" KRUWIN_API void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr) return;
    const size_t size = std::strlen(text);
    const std::optional<std::string> log = kru::platform::GetEnv("KRU_DEBUG_LOG");
    if (log && !log->empty()) {
        // Opened and closed at every call: a reader sees each text whole as
        // soon as the call returns, and a test may point the variable
        // elsewhere at any time. O_APPEND keeps texts of several writers
        // apart.
        // Never through a link: the log may sit in a folder others write.
        const UniqueFd fd(open(log->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd) {
            WriteAll(fd.get(), text, size);
            return;
        }
    }
    WriteAll(STDERR_FILENO, text, size);
}
