#include "platform/standard_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#ifdef _WIN32
#include "platform/winapi.h"
#else
#include <unistd.h>
#endif

int kru::platform::WriteStandardOutput(const std::string& text) {
    errno = 0;
    if (std::fflush(stdout) != 0) return errno != 0 ? errno : EIO;
#ifdef _WIN32
    // The stream's text mode: every LF goes out as CR LF.
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return EIO;
    for (size_t done = 0; done < lines.size();) {
        DWORD wrote = 0;
        const DWORD piece = DWORD(std::min<size_t>(lines.size() - done, size_t(1) << 30));
        if (!WriteFile(out, lines.data() + done, piece, &wrote, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) return EPIPE;
            return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
        }
        if (wrote == 0) return EIO;
        done += wrote;
    }
#else
    for (size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += size_t(wrote);
    }
#endif
    return 0;
}
