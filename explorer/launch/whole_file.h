// Whole-file reads and writes on a path in the platform's form, for the
// programs that host the module and their machines. The write truncates the
// file in place (it is no replacement by rename: see platform/file_replace.h).
// Both throw std::runtime_error on failure.
#pragma once

#include <string>

namespace kru::launch {

void WriteWholeFile(const std::string& path, const std::string& bytes);
std::string ReadWholeFile(const std::string& path);

}  // namespace kru::launch
