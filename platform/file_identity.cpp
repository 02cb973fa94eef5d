#include "platform/file_identity.h"

#ifdef _WIN32
#include <algorithm>

#include "platform/winapi.h"
#else
#include <sys/stat.h>
#include <time.h>
#endif

namespace kru::platform {

namespace {

#ifdef _WIN32
int64_t Ticks(const FILETIME& time) { return int64_t((uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime); }

constexpr int64_t kTwoSeconds = 2 * 10000000LL;

// The system clock's increment: NTFS takes a file's times from the system
// time, so a file last written two increments ago shows any later write.
int64_t ClockIncrement() {
    DWORD adjustment = 0, increment = 0;
    BOOL disabled = FALSE;
    return GetSystemTimeAdjustment(&adjustment, &increment, &disabled) && increment > 0 ? int64_t(increment)
                                                                                        : kTwoSeconds;
}
const int64_t theClockIncrement = ClockIncrement();

// How long after its last write a file's write time shows any later write.
// FAT keeps write times to two seconds, so a time of a whole even second may
// be one of those and waits two seconds; any other time is the system
// time's (NTFS, and what Wine reports for its drives) and waits two clock
// increments. The time tells it without asking the volume, which costs a
// thousand look-ups under Wine.
int64_t WriteTimeTick(int64_t modified) {
    return modified % kTwoSeconds == 0 ? kTwoSeconds : std::min(2 * theClockIncrement, kTwoSeconds);
}
#else
int64_t Nanoseconds(const timespec& time) { return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec; }
#endif

}  // namespace

bool IdentifyFile(const std::string& path, FileIdentity& identity, bool& settled) {
    settled = false;
#ifdef _WIN32
    // The attributes by path, without opening the file: an open, and the
    // volume's serial number that GetFileInformationByHandle asks the volume
    // for, cost many times the look-up itself (under Wine some 45 times), and
    // a refresh looks files up hundreds of times. So the identity is the
    // size and the write and creation times; device and file number stay 0.
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return false;
    }
    identity = FileIdentity{};
    identity.size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.modified = Ticks(info.ftLastWriteTime);
    identity.changed = Ticks(info.ftCreationTime);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    settled = Ticks(now) - identity.modified > WriteTimeTick(identity.modified);
#else
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    identity = IdentityOf(info);
    // File times are taken from the coarse clock.
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0) {
        const int64_t tick = Nanoseconds(now);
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
