/*
 * Writes and flushes in one step, so a full disk or closed pipe shows up as an exception at the
 * call.
 */
#include "host/consolux/print.h"

#include <cstdio>
#include <stdexcept>

namespace consolux {

void Print(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        throw std::runtime_error("cannot write to the standard output");
    }
}

}  // namespace consolux
