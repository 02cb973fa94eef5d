#include "platform/file_replace.h"

#include <atomic>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

unsigned long ProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// Unique per process and call, so that two writers never share a new file.
std::string NewFileName(const std::string& path) {
    static std::atomic<unsigned long> counter{0};
    return path + ".new" + std::to_string(ProcessId()) + "-" + std::to_string(++counter);
}

// What was written reaches the disk before the rename makes it the file.
bool FlushToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

}  // namespace

bool KruReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool KruWriteFileReplacing(const std::string& path, const std::string& contents) {
    const std::string newFile = NewFileName(path);
    std::FILE* out = std::fopen(newFile.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(contents.data(), 1, contents.size(), out) == contents.size() && FlushToDisk(out);
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed || !KruReplaceFile(newFile, path)) {
        std::remove(newFile.c_str());
        return false;
    }
    return true;
}
