// FileLock: a lock of a file of its own, shared or exclusive, held from
// construction to destruction, as a reader/writer lock between processes
// (flock natively, LockFileEx on Windows). The kernel gives it up when the
// process ends, however it ends.
//
// The file is made when missing, never through a link and never waiting on
// a FIFO (a regular file only); it is left in place. The constructor waits
// as long as the lock is held elsewhere (any number of shared holders, or
// one exclusive one), or at most bound when one is given, and throws
// std::runtime_error naming the file when it cannot be opened or locked
// (or is still held once the bound is past: "<file>: held by another
// process; gave up after <n> ms").
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace kru::launch {

class FileLock {
public:
    enum class Mode { kShared, kExclusive };
    // Called once, before waiting, when the lock is not free at once.
    using WaitNote = std::function<void()>;

    FileLock(const std::string& path, Mode mode, const WaitNote& onWait = WaitNote(),
             std::optional<std::chrono::milliseconds> bound = std::nullopt);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    class Impl;

private:
    // What the constructor throws once the bound is past.
    static std::runtime_error HeldPastTheBound(const std::string& path, std::chrono::milliseconds bound);

    std::unique_ptr<Impl> impl_;
};

}  // namespace kru::launch
