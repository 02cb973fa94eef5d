// File locks natively: flock on the file, shared or exclusive.
#include "explorer/launch/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/unique_fd.h"

namespace kru::launch {

class FileLock::Impl {
public:
    explicit Impl(int fd) : fd_(fd) {}

private:
    UniqueFd fd_;
};

namespace {

// flock, again after a signal; false with errno set when it fails.
bool Lock(int fd, int operation) {
    for (;;) {
        if (flock(fd, operation) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace

FileLock::FileLock(const std::string& path, Mode mode, const WaitNote& onWait,
                   std::optional<std::chrono::milliseconds> bound) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    // A lock file another user made (mode 0644) opens to read alone, which
    // flock takes as well: a shared hold needs no right to write it.
    if (fd < 0 && errno == EACCES && mode == Mode::kShared)
        fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error(
            "cannot open the lock " + path + ": " +
            (errno == ELOOP ? std::string("it is a symbolic link; not followed") : std::strerror(errno)));
    }
    impl_ = std::make_unique<Impl>(fd);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw std::runtime_error("cannot use the lock " + path + ": not a regular file");
    }
    const int operation = mode == Mode::kExclusive ? LOCK_EX : LOCK_SH;
    if (Lock(fd, operation | LOCK_NB)) return;
    if (errno != EWOULDBLOCK) throw std::runtime_error("cannot lock " + path + ": " + std::strerror(errno));
    if (onWait) onWait();
    if (!bound) {
        if (!Lock(fd, operation)) throw std::runtime_error("cannot lock " + path + ": " + std::strerror(errno));
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + *bound;
    while (!Lock(fd, operation | LOCK_NB)) {
        if (errno != EWOULDBLOCK) throw std::runtime_error("cannot lock " + path + ": " + std::strerror(errno));
        if (std::chrono::steady_clock::now() >= deadline) throw HeldPastTheBound(path, *bound);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

FileLock::~FileLock() = default;

}  // namespace kru::launch
