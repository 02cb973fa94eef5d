// Text to consolux's standard output, written at once.
#pragma once

#include <string>

namespace kru::consolux {

// Throws std::runtime_error when the output cannot take it.
void Print(const std::string& text);

}  // namespace kru::consolux
