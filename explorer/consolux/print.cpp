#include "explorer/consolux/print.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace kru::consolux {

void Print(const std::string& text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        // A full disk or a closed pipe must not pass for a tree shown.
        const int error = errno != 0 ? errno : EIO;
        throw std::runtime_error("cannot write to the standard output: " +
                                 std::error_code(error, std::generic_category()).message());
    }
}

}  // namespace kru::consolux
