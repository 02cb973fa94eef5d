#include "platform/paths.h"

#include <algorithm>

#ifdef _WIN32
std::string KruNativePath(const std::string& path) { return path; }
char KruPathSeparator() { return '\\'; }
#else
std::string KruNativePath(const std::string& path) {
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}
char KruPathSeparator() { return '/'; }
#endif
