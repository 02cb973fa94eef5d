#include "platform/regular_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/winapi.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include "platform/unique_fd.h"

namespace kru::platform {

namespace {

// The status of a failed open or read: missing only when the system says
// the file (or a folder on its path) is not there.
OpenStatus Refused(bool missing, const std::string& why, std::string* reason) {
    if (missing) return OpenStatus::kMissing;
    if (reason != nullptr) *reason = why;
    return OpenStatus::kUnreadable;
}

#ifdef _WIN32
OpenStatus LastError(std::string* reason) {
    const DWORD code = GetLastError();
    return Refused(code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND, "error " + std::to_string(code),
                   reason);
}
#else
OpenStatus LastError(std::string* reason) {
    const int code = errno;
    return Refused(code == ENOENT || code == ENOTDIR, std::strerror(code), reason);
}
#endif

}  // namespace

OpenStatus OpenRegularFile(const std::string& path, std::FILE** file, OpenMode mode, std::string* reason) {
    *file = nullptr;
    const bool append = mode == OpenMode::kAppend;
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES && !append) return LastError(reason);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return OpenStatus::kNotRegular;
    UniqueFileHandle handle(CreateFileA(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        append ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return LastError(reason);
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) return OpenStatus::kNotRegular;
    // The descriptor owns the handle once it is made.
    UniqueFd fd(
        _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), (append ? _O_APPEND : _O_RDONLY) | _O_BINARY));
    if (!fd) return Refused(/*missing=*/false, "no descriptor for the file's handle", reason);
    handle.release();
    // And the stream the descriptor.
    *file = _fdopen(fd.get(), append ? "ab" : "rb");
    if (*file == nullptr) return Refused(/*missing=*/false, "no stream for the file", reason);
    fd.release();
    return OpenStatus::kOpened;
#else
    // O_NONBLOCK: the open of a FIFO returns at once instead of waiting (or,
    // to write one without a reader, fails at once).
    UniqueFd fd(append ? open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666)
                       : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd && append && (errno == ENXIO || errno == ELOOP)) return OpenStatus::kNotRegular;
    if (!fd) return LastError(reason);
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) return LastError(reason);
    if (!S_ISREG(info.st_mode)) return OpenStatus::kNotRegular;
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags == -1 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) == -1) return LastError(reason);
    // The stream owns the descriptor once it is made.
    *file = fdopen(fd.get(), append ? "ab" : "rb");
    if (*file == nullptr) return LastError(reason);
    fd.release();
    return OpenStatus::kOpened;
#endif
}

}  // namespace kru::platform
