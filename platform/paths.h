// Paths the module builds Windows-style ("C:\\dir\\file") as the host's file
// calls take them: on Windows unchanged, elsewhere with '/' for '\\'.
#pragma once

#include <string>

namespace kru::platform {

std::string NativePath(const std::string& path);
// A native path whose last part names the file as it is spelt in its
// folder: Windows opens a file whatever the letter case of its name, and
// so, on other systems, does a path made here. The path as given when
// its file is there, or no file's name matches it (then it names a new
// file); else the first of the folder's names, in byte order, that equals
// it without regard to ASCII letter case.
std::string WithCaseOnDisk(const std::string& nativePath);
// The separator the platform's own paths use: '\\' on Windows, else '/'.
char PathSeparator();

}  // namespace kru::platform
