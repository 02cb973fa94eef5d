// FileLock: a lock of a file of its own, shared or exclusive, held from
// construction to destruction, as a reader/writer lock between processes
// (flock natively, LockFileEx on Windows). The kernel gives it up when the
// process ends, however it ends.
//
// The file is made when missing, never through a link and never waiting on
// a FIFO (a regular file only); it is left in place. The constructor waits
// as long as the lock is held elsewhere (any number of shared holders, or
// one exclusive one), and throws std::runtime_error naming the file when it
// cannot be opened or locked.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kru::launch {

class FileLock {
public:
    enum class Mode { kShared, kExclusive };
    // Called once, before waiting, when the lock is not free at once.
    using WaitNote = std::function<void()>;

    FileLock(const std::string& path, Mode mode, const WaitNote& onWait = WaitNote());
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kru::launch
