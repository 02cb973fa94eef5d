#include "explorer/consolux/print.h"

#include <stdexcept>
#include <system_error>

#include "platform/standard_output.h"

namespace kru::consolux {

void Print(const std::string& text) {
    // A full disk or a closed pipe must not pass for a tree shown.
    if (const int error = kru::platform::WriteStandardOutput(text)) {
        throw std::runtime_error("cannot write to the standard output: " +
                                 std::error_code(error, std::generic_category()).message());
    }
}

}  // namespace kru::consolux
