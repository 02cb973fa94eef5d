#include "platform/paths.h"

#include <algorithm>

#ifndef _WIN32
#include <sys/stat.h>

#include "platform/ascii_case.h"
#include "platform/unique_folder_list.h"
#endif

namespace kru::platform {

#ifdef _WIN32
std::string NativePath(const std::string& path) { return path; }
char PathSeparator() { return '\\'; }
std::string WithCaseOnDisk(const std::string& nativePath) { return nativePath; }
#else
std::string WithCaseOnDisk(const std::string& nativePath) {
    struct stat info {};
    if (lstat(nativePath.c_str(), &info) == 0) return nativePath;
    const size_t slash = nativePath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : nativePath.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
    const UniqueFolderList listing(opendir(folder.c_str()));
    if (!listing) return nativePath;
    std::string found;
    while (const dirent* entry = readdir(listing.get())) {
        if (EqualIgnoringAsciiCase(name, entry->d_name) && (found.empty() || found > entry->d_name))
            found = entry->d_name;
    }
    if (found.empty()) return nativePath;
    return slash == std::string::npos ? found : nativePath.substr(0, slash + 1) + found;
}

std::string NativePath(const std::string& path) {
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}
char PathSeparator() { return '/'; }
#endif

}  // namespace kru::platform
