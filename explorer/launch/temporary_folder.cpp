/*
 * Builds paths inside the temporary folder and reads the process id back out of a folder's name.
 */
#include "explorer/launch/temporary_folder.h"

#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>

namespace kru::launch {

unsigned long TemporaryFolder::OwnerOf(const std::string& name) {
    if (name.compare(0, 4, "kru-") != 0) return 0;
    const char* digits = name.c_str() + 4;
    char* end = nullptr;
    errno = 0;
    const unsigned long pid = std::strtoul(digits, &end, 10);
    // Signs, which strtoul would accept, are refused: "kru-12-a" gives 12, "kru-12-" and
    // "kru--5-a" give 0.
    if (errno != 0 || end == digits || *digits == '-' || *digits == '+' || *end != '-' || end[1] == '\0') return 0;
    return pid;
}

std::string TemporaryFolder::File(const std::string& name) const {
    return path_ + kru::platform::PathSeparator() + name;
}

}  // namespace kru::launch
