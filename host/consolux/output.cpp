/*
 * Writes to stdout under one lock and keeps the errno of the first failure. WriteOutput does not
 * tell its caller about a failed write; a later CheckOutput turns it into an exception.
 */
#include "host/consolux/output.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace consolux {

namespace {

std::mutex g_mutex;
int g_failure = 0;  // errno of the first failed write

}  // namespace

void WriteOutput(const std::string& text) {
    std::lock_guard<std::mutex> guard(g_mutex);
    // Cleared so that an older errno is not taken for the cause; if the failed call sets none, EIO
    // stands in.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        if (g_failure == 0) g_failure = errno != 0 ? errno : EIO;
    }
}

void CheckOutput() {
    std::lock_guard<std::mutex> guard(g_mutex);
    errno = 0;
    if (g_failure == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout))) g_failure = errno != 0 ? errno : EIO;
    if (g_failure != 0) {
        throw std::runtime_error("cannot write the standard output: " +
                                 std::error_code(g_failure, std::generic_category()).message());
    }
}

}  // namespace consolux
