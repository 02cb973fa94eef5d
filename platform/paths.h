// Paths the module builds Windows-style ("C:\\dir\\file") as the host's file
// calls take them: on Windows unchanged, elsewhere with '/' for '\\'.
#pragma once

#include <string>

namespace kru::platform {

std::string NativePath(const std::string& path);
// The separator the platform's own paths use: '\\' on Windows, else '/'.
char PathSeparator();

}  // namespace kru::platform
