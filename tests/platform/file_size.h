// The size of the file at a path, -1 when it cannot be looked at.
#pragma once

#include <sys/stat.h>

#include <string>

namespace kru::test {

inline long FileSize(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? long(info.st_size) : -1;
}

}  // namespace kru::test
