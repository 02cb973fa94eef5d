/*
 * Fits Windows-style paths to the host; off Windows "C:\dir\file" becomes "C:/dir/file", with the
 * drive prefix left as it is.
 */
#include "platform/paths.h"

#include <algorithm>

namespace kru::platform {

#ifdef _WIN32
std::string NativePath(const std::string& path) { return path; }
char PathSeparator() { return '\\'; }
#else
std::string NativePath(const std::string& path) {
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}
char PathSeparator() { return '/'; }
#endif

}  // namespace kru::platform
