#include "platform/regular_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kru::platform {

OpenStatus OpenRegularFile(const std::string& path, std::FILE** file) {
    *file = nullptr;
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return OpenStatus::kMissing;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return OpenStatus::kNotRegular;
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return OpenStatus::kMissing;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return OpenStatus::kNotRegular;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return OpenStatus::kMissing;
    }
    *file = _fdopen(fd, "rb");
    if (*file == nullptr) {
        _close(fd);
        return OpenStatus::kMissing;
    }
    return OpenStatus::kOpened;
#else
    // O_NONBLOCK: the open of a FIFO returns at once instead of waiting.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenStatus::kMissing;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return OpenStatus::kNotRegular;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        close(fd);
        return OpenStatus::kMissing;
    }
    *file = fdopen(fd, "rb");
    if (*file == nullptr) {
        close(fd);
        return OpenStatus::kMissing;
    }
    return OpenStatus::kOpened;
#endif
}

}  // namespace kru::platform
