// Lock files of the native layer: the hive's lock and the named mutexes,
// beside the hive. Both are taken with flock on a file of their own.
#pragma once

#include <string>

namespace kru::posix {

enum class LockFileOpening {
    OpenOrMake,    // made when it is missing
    ExistingOnly,  // -1 with errno ENOENT when it is missing
};

// Opens the lock file at path for reading and writing: a regular file only,
// never through a link (a planted one is not followed) and never waiting on
// a FIFO. Returns the descriptor, which the caller closes, or -1 with the
// reason in why.
int OpenLockFile(const std::string& path, std::string& why, LockFileOpening opening = LockFileOpening::OpenOrMake);

// Lets every user of the machine open the lock file (mode 0666), when this
// user owns it. False when the mode could not be set (another user's file).
bool LetEveryUserOpen(int fd);

// Takes the exclusive flock without waiting, again when a signal cut the call
// short. False when it is not taken; errno is then EWOULDBLOCK while another
// open file holds it, anything else for a failure.
bool TryLockFile(int fd);

}  // namespace kru::posix
