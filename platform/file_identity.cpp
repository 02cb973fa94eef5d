#include "platform/file_identity.h"

#ifdef _WIN32
#include <map>
#include <mutex>

#include "platform/thread_lock.h"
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

// The volume root of an absolute path ("C:\", "\\server\share\"); empty
// for any other form.
std::string VolumeRoot(const std::string& path) {
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 3 && path[1] == ':' && separator(path[2])) return path.substr(0, 2) + "\\";
    if (path.size() < 3 || !separator(path[0]) || !separator(path[1])) return std::string();
    size_t at = 2;
    for (int part = 0; part < 2; ++part) {
        while (at < path.size() && !separator(path[at])) ++at;
        if (at == 2 || at >= path.size()) return std::string();
        ++at;
    }
    return path.substr(0, at);
}

// How long a write time stays the same on the volume of the path: NTFS takes
// the system time, so a file last written two clock increments ago shows any
// later write; FAT keeps write times to two seconds, and an unknown file
// system (or path) is taken for the same. Asked once per volume: the query
// costs a thousand look-ups under Wine. (A drive letter given to another
// volume while the process runs keeps the first volume's answer.)
ThreadLock theTickLock;
std::map<std::string, int64_t> theTicks;  // by volume root

int64_t WriteTimeTick(const std::string& path) {
    const std::string root = VolumeRoot(path);
    if (root.empty()) return kTwoSeconds;
    const std::lock_guard<ThreadLock> guard(theTickLock);
    const auto known = theTicks.find(root);
    if (known != theTicks.end()) return known->second;
    char system[MAX_PATH + 1] = {};
    int64_t tick = kTwoSeconds;
    DWORD adjustment = 0, increment = 0;
    BOOL disabled = FALSE;
    if (GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, system, sizeof system) &&
        std::string(system) == "NTFS" && GetSystemTimeAdjustment(&adjustment, &increment, &disabled) && increment > 0) {
        tick = 2 * int64_t(increment);
    }
    if (theTicks.size() < 64) theTicks[root] = tick;
    return tick;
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
    settled = Ticks(now) - identity.modified > WriteTimeTick(path);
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
