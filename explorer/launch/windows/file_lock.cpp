// File locks on Windows: LockFileEx of the file's first byte, shared or
// exclusive.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "explorer/launch/file_lock.h"
#include "platform/winapi.h"

namespace kru::launch {

class FileLock::Impl {
public:
    explicit Impl(HANDLE file) : file_(file) {}

private:
    // Closing this handle also gives up the lock, which is why the destructor has no unlock call.
    UniqueFileHandle file_;
};

namespace {

bool LockRange(HANDLE file, DWORD flags) {
    // The zeroed OVERLAPPED starts the range at offset 0. LockFileEx may lock a byte past the end,
    // so an empty file works.
    OVERLAPPED at{};
    return LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

}  // namespace

FileLock::FileLock(const std::string& path, Mode mode, const WaitNote& onWait,
                   std::optional<std::chrono::milliseconds> bound) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        throw std::runtime_error("cannot use the lock " + path + ": not a regular file");
    }
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // A lock file another user made, which this one may only read: a shared
    // hold needs no right to write it.
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED && mode == Mode::kShared)
        file = CreateFileA(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot open the lock " + path + ": error " + std::to_string(GetLastError()));
    }
    impl_ = std::make_unique<Impl>(file);
    if (GetFileType(file) != FILE_TYPE_DISK)
        throw std::runtime_error("cannot use the lock " + path + ": not a regular file");
    const DWORD flags = mode == Mode::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (LockRange(file, flags | LOCKFILE_FAIL_IMMEDIATELY)) return;
    if (onWait) onWait();
    if (!bound) {
        if (!LockRange(file, flags))
            throw std::runtime_error("cannot lock " + path + ": error " + std::to_string(GetLastError()));
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + *bound;
    while (!LockRange(file, flags | LOCKFILE_FAIL_IMMEDIATELY)) {
        if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING)
            throw std::runtime_error("cannot lock " + path + ": error " + std::to_string(GetLastError()));
        if (std::chrono::steady_clock::now() >= deadline) throw HeldPastTheBound(path, *bound);
        Sleep(5);
    }
}

FileLock::~FileLock() = default;

}  // namespace kru::launch
