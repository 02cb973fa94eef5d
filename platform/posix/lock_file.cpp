/*
 * Opens lock files and takes their flock. OpenLockFile checks the type on the open descriptor, so
 * the file checked is the file later locked.
 */
#include "platform/posix/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/unique_fd.h"

namespace kru::posix {

int OpenLockFile(const std::string& path, std::string& why, LockFileOpening opening) {
    const int create = opening == LockFileOpening::OpenOrMake ? O_CREAT : 0;
    // Close-on-exec matters for the lock: a descriptor inherited by another program would keep the
    // flock held.
    UniqueFd fd(open(path.c_str(), O_RDWR | create | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd) {
        const int error = errno;
        why = error == ELOOP ? "it is a symbolic link; not followed" : std::strerror(error);
        // Building the text may change errno, which callers read.
        errno = error;
        return -1;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "not a regular file";
        return -1;
    }
    return fd.release();
}

bool LetEveryUserOpen(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return false;
    const mode_t everyone = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
    // A file already at 0666 succeeds without fchmod, which only its owner may call.
    return (info.st_mode & everyone) == everyone || fchmod(fd, everyone) == 0;
}

bool TryLockFile(int fd) {
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace kru::posix
