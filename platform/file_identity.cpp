/*
 * Builds the identity by which a caller can tell whether a file has changed, and says whether that
 * identity can be relied on yet. Each platform fills the same five fields from its own file
 * information, then compares the file's times with the present clock to decide settled.
 */
#include "platform/file_identity.h"

#ifdef _WIN32
#include "platform/winapi.h"
#else
#include <sys/stat.h>
#include <time.h>
#endif

namespace kru::platform {

namespace {

#ifdef _WIN32
int64_t Ticks(const FILETIME& time) { return int64_t((uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime); }
#else
int64_t Nanoseconds(const timespec& time) { return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; }
#endif

}  // namespace

bool IdentifyFile(const std::string& path, FileIdentity& identity, bool& settled) {
    // Set first, so that every early return, and a clock that cannot be read, leaves the file
    // unsettled.
    settled = false;
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION info{};
    {
        // Asks for attributes only and shares everything, so that looking at the file does not get
        // in the way of others who read, write or delete it.
        const UniqueFileHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        const bool known = GetFileType(file.get()) == FILE_TYPE_DISK && GetFileInformationByHandle(file.get(), &info) &&
                           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        if (!known) return false;
    }
    identity.device = info.dwVolumeSerialNumber;
    identity.file = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.modified = Ticks(info.ftLastWriteTime);
    // Windows fills this field with the creation time, while the POSIX branch uses the inode
    // change time.
    identity.changed = Ticks(info.ftCreationTime);
    // Write times are kept lazily and coarsely: only a file two seconds
    // old counts as settled.
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    settled = Ticks(now) - identity.modified > 2 * 10000000LL;
#else
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    identity = IdentityOf(info);
    // File times are taken from the coarse clock.
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0) {
        const int64_t tick = Nanoseconds(now);
        // Both times must lie strictly before the tick: a file changed in the present tick could
        // change again without its times moving.
        settled = identity.modified < tick && identity.changed < tick;
    }
#endif
    return true;
}

#ifndef _WIN32
FileIdentity IdentityOf(const struct stat& info) {
    FileIdentity identity;
    identity.device = uint64_t(info.st_dev);
    identity.file = uint64_t(info.st_ino);
    identity.size = uint64_t(info.st_size);
    identity.modified = Nanoseconds(info.st_mtim);
    identity.changed = Nanoseconds(info.st_ctim);
    return identity;
}
#endif

}  // namespace kru::platform
