#include "platform/posix/registry_lock.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/posix/environment_watch.h"
#include "platform/posix/lock_file.h"
#include "platform/posix/registry_store.h"

namespace kru::registry {
namespace {

// How long a change waits for another process's hold on the hive's lock:
// KRU_REGISTRY_LOCK_WAIT_MS, else 10 seconds.
std::chrono::milliseconds LockWait() {
    static posix::WatchedVariable variable("KRU_REGISTRY_LOCK_WAIT_MS");
    const std::optional<std::string>& text = variable.Get();
    if (text && !text->empty()) {
        char* end = nullptr;
        const unsigned long wait = std::strtoul(text->c_str(), &end, 10);
        if (end != nullptr && *end == '\0') return std::chrono::milliseconds(wait);
    }
    return std::chrono::seconds(10);
}

}  // namespace

FileLock::FileLock(const std::string& lockPath) {
    // Never through a link, so a planted one cannot make a file elsewhere.
    std::string why;
    fd_ = kru::posix::OpenLockFile(lockPath, why);
    if (fd_ < 0) {
        status_ = Unusable(lockPath, why, ERROR_LOCK_FAILED);
        return;
    }
    // Once a wait has run out, the next changes only try: a refresh
    // makes several, and a holder that outlasted one wait would make the
    // refresh wait for each. Said once, until the lock is taken again.
    static bool gaveUp = false;  // under HiveMutex
    // The wait is looked up only when the lock is not free at once.
    std::chrono::milliseconds wait(0);
    std::chrono::steady_clock::time_point deadline;
    bool waiting = false;
    while (!kru::posix::TryLockFile(fd_)) {
        if (errno != EWOULDBLOCK) {
            status_ = Unusable(lockPath, std::strerror(errno), ERROR_LOCK_FAILED);
            Close();
            return;
        }
        if (!waiting) {
            waiting = true;
            wait = gaveUp ? std::chrono::milliseconds(0) : LockWait();
            deadline = std::chrono::steady_clock::now() + wait;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            why = "held by another process; gave up after " + std::to_string(wait.count()) + " ms";
            status_ = gaveUp ? ERROR_LOCK_FAILED : Unusable(lockPath, why, ERROR_LOCK_FAILED);
            gaveUp = true;
            Close();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    gaveUp = false;
}

void FileLock::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace kru::registry
