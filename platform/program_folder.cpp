/*
 * Finds the running executable's path and cuts off its last component; an empty result means no
 * folder was found.
 */
#include "platform/program_folder.h"

#ifdef _WIN32
#include <windows.h>

#include <vector>
#else
#include <unistd.h>

#include <vector>
#endif

namespace {
// A name without a separator gives an empty string; "/opt/kru/app" gives "/opt/kru".
std::string FolderOf(const std::string& file, const char* separators) {
    const size_t end = file.find_last_of(separators);
    return end == std::string::npos ? std::string() : file.substr(0, end);
}
}  // namespace

std::string KruProgramFolder() {
    // Paths may exceed any fixed buffer; grow until the name fits.
    for (size_t size = 260; size <= 65536; size *= 2) {
        std::vector<char> buffer(size);
#ifdef _WIN32
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), DWORD(size));
        if (length == 0) return std::string();
        if (length < size) return FolderOf(std::string(buffer.data(), length), "\\/");
#else
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), size);
        if (length < 0) return std::string();
        // A length equal to size may mean a cut path, so the loop tries again with double the
        // room, from 260 up to 33280.
        if (size_t(length) < size) return FolderOf(std::string(buffer.data(), size_t(length)), "/");
#endif
    }
    return std::string();
}
