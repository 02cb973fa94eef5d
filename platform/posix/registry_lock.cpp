#include "platform/posix/registry_lock.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/native_hive.h"
#include "platform/posix/environment_watch.h"
#include "platform/posix/lock_file.h"
#include "platform/posix/registry_store.h"

namespace kru::registry {
namespace {

// The knob as last read: its text, and the wait it gives or the reason it
// is refused.
struct LockWaitKnob {
    bool read = false;
    size_t looks = 0;  // the variable's looks when it was read
    std::optional<std::string> text;
    std::optional<uint64_t> wait;
};

// Made before any call (constant initialisation, no guard): every call of
// the registry looks at them.
posix::WatchedVariable theLockWaitVariable("KRU_REGISTRY_LOCK_WAIT_MS");
LockWaitKnob theLockWaitKnob;

LockWaitKnob& TheLockWaitKnob() { return theLockWaitKnob; }

}  // namespace

LONG CheckLockWait() {
    posix::WatchedVariable& variable = theLockWaitVariable;
    const std::optional<std::string>& text = variable.Get();
    LockWaitKnob& knob = theLockWaitKnob;
    // Compared only when the environment may have changed.
    if (knob.read && knob.looks == variable.looks()) return knob.wait ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    if (!knob.read || knob.text != text) {
        knob.read = true;
        knob.text = text;
        std::string why;
        knob.wait = hivelog::LockWaitMilliseconds(text, why);
        // Said once for each value refused.
        if (!knob.wait) std::fprintf(stderr, "registry: %s\n", why.c_str());
    }
    knob.looks = variable.looks();
    return knob.wait ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

namespace {

// The wait the knob gives; none when it is refused.
std::chrono::milliseconds LockWait() {
    if (!TheLockWaitKnob().read) (void)CheckLockWait();  // a refused value is said there
    const std::optional<uint64_t>& wait = TheLockWaitKnob().wait;
    return std::chrono::milliseconds(wait ? *wait : 0);
}

}  // namespace

FileLock::FileLock(const std::string& lockPath) {
    // Never through a link, so a planted one cannot make a file elsewhere.
    std::string why;
    fd_.reset(kru::posix::OpenLockFile(lockPath, why));
    if (!fd_) {
        status_ = Unusable(lockPath, why);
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
    while (!kru::posix::TryLockFile(fd_.get())) {
        if (errno != EWOULDBLOCK) {
            status_ = Unusable(lockPath, std::strerror(errno));
            fd_.reset();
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
            fd_.reset();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    gaveUp = false;
}

}  // namespace kru::registry
