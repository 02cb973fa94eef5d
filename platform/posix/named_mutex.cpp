// Named mutexes over lock files beside the registry hive (kernel.h).
//
// Ownership lives in two places: the flock on the handle's own open file
// (released by the kernel when the process ends, however it ends) and the
// file's first byte, '1' while an owner holds it and '0' once it released
// it. A waiter that gets the flock and finds '1' knows the last owner went
// without releasing: the mutex was abandoned.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>

#include "platform/environment.h"
#include "platform/posix/kernel.h"
#include "platform/posix/lock_file.h"
#include "platform/unique_fd.h"

namespace {

struct NamedMutex {
    // Empty: a mutex of a registry in memory, granted at once. Closing the
    // file gives up the flock; an owner byte left at '1' tells the next
    // waiter that this owner never released.
    UniqueFd fd;
    unsigned owned = 0;  // how often this handle took it and did not release it
};

// Whether a lock file this call makes is opened up to every user.
enum class MutexFileMode { kAsMade, kEveryUser };

std::mutex& HandlesMutex() {
    static std::mutex mutex;
    return mutex;
}
std::unordered_set<NamedMutex*>& Handles() {
    static std::unordered_set<NamedMutex*> handles;
    return handles;
}

NamedMutex* Find(HANDLE handle) {
    std::lock_guard<std::mutex> guard(HandlesMutex());
    auto* mutex = static_cast<NamedMutex*>(handle);
    return Handles().count(mutex) != 0 ? mutex : nullptr;
}

std::string LockFileName(const char* name) {
    std::string safe;
    for (const char* c = name; *c != '\0'; ++c) {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                           *c == '.' || *c == '-' || *c == '_';
        safe += plain ? *c : '_';
    }
    return safe;
}

// Under the flock: reads the owner byte and writes '1'. WAIT_FAILED when the
// byte cannot be written (the lock is then given back).
DWORD TakeOver(int fd) {
    char state = '0';
    const bool abandoned = pread(fd, &state, 1, 0) == 1 && state == '1';
    const char held = '1';
    if (pwrite(fd, &held, 1, 0) != 1) {
        // The wait fails either way; an unlock that fails ends with the file.
        (void)flock(fd, LOCK_UN);
        return WAIT_FAILED;
    }
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

// The string form's verdict, all the native mutex honours of a descriptor.
struct SecurityDescriptor {
    bool everyone = false;  // some ACE grants Everyone access
};

// "D:" then ACEs "(A;;<rights>;;;<SID>)"; false for anything else.
bool ParseDacl(const std::string& text, SecurityDescriptor& descriptor) {
    if (text.compare(0, 2, "D:") != 0) return false;
    size_t at = 2;
    while (at < text.size()) {
        const size_t end = text.find(')', at);
        if (text[at] != '(' || end == std::string::npos) return false;
        const std::string ace = text.substr(at + 1, end - at - 1);
        // Six fields: type, flags, rights, object, inherited object, SID.
        size_t fields = 1;
        for (char c : ace) fields += c == ';';
        if (fields != 6 || ace.compare(0, 2, "A;") != 0) return false;
        if (ace.substr(ace.rfind(';') + 1) == "WD") descriptor.everyone = true;
        at = end + 1;
    }
    return true;
}

// The wait's bound, or the test knob KRU_MUTEX_WAIT_MS when it is set to a
// shorter one: a test of a holder past a bound of 30 s need not wait 30 s.
DWORD BoundOfWait(DWORD milliseconds) {
    const std::optional<std::string> knob = kru::platform::GetEnv("KRU_MUTEX_WAIT_MS");
    if (!knob || knob->empty() || knob->find_first_not_of("0123456789") != std::string::npos || knob->size() > 9) {
        return milliseconds;
    }
    const DWORD capped = static_cast<DWORD>(std::stoul(*knob));
    return milliseconds == INFINITE ? milliseconds : std::min(milliseconds, capped);
}

// Like the Windows calls it never throws: a failed allocation is a mutex
// that cannot be made or opened (null).
HANDLE OpenNamedMutex(const char* name, kru::posix::LockFileOpening opening, MutexFileMode mode) {
    if (name == nullptr || *name == '\0') return nullptr;
    try {
        auto mutex = std::make_unique<NamedMutex>();
        const std::optional<std::string> hive = kru::platform::GetEnv("KRU_REGISTRY");
        if (hive && !hive->empty()) {
            std::string why;
            mutex->fd.reset(kru::posix::OpenLockFile(*hive + ".mutex." + LockFileName(name), why, opening));
            if (!mutex->fd) return nullptr;
            // Another user's file keeps the mode its maker gave it.
            if (mode == MutexFileMode::kEveryUser) (void)kru::posix::LetEveryUserOpen(mutex->fd.get());
        }
        std::lock_guard<std::mutex> guard(HandlesMutex());
        Handles().insert(mutex.get());
        return mutex.release();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

KRUWIN_API HANDLE CreateMutexA(SECURITY_ATTRIBUTES* security, BOOL initialOwner, LPCSTR name) {
    const auto* descriptor =
        security != nullptr ? static_cast<const SecurityDescriptor*>(security->lpSecurityDescriptor) : nullptr;
    const MutexFileMode mode =
        descriptor != nullptr && descriptor->everyone ? MutexFileMode::kEveryUser : MutexFileMode::kAsMade;
    HANDLE made = OpenNamedMutex(name, kru::posix::LockFileOpening::OpenOrMake, mode);
    // The handle is returned whether or not the wait made it the owner.
    if (made != nullptr && initialOwner) (void)WaitForSingleObject(made, INFINITE);
    return made;
}

KRUWIN_API HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
    return OpenNamedMutex(name, kru::posix::LockFileOpening::ExistingOnly, MutexFileMode::kAsMade);
}

KRUWIN_API BOOL ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR text, DWORD revision,
                                                                     PSECURITY_DESCRIPTOR* descriptor, PULONG size) {
    if (text == nullptr || descriptor == nullptr || revision != SDDL_REVISION_1) return FALSE;
    SecurityDescriptor parsed;
    try {
        if (!ParseDacl(text, parsed)) return FALSE;
    } catch (...) {
        return FALSE;
    }
    auto* made = static_cast<SecurityDescriptor*>(std::malloc(sizeof(SecurityDescriptor)));
    if (made == nullptr) return FALSE;
    *made = parsed;
    *descriptor = made;
    if (size != nullptr) *size = sizeof(SecurityDescriptor);
    return TRUE;
}

KRUWIN_API HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}

KRUWIN_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    NamedMutex* mutex = Find(handle);
    if (mutex == nullptr) return WAIT_FAILED;
    if (mutex->owned > 0 || !mutex->fd) {
        ++mutex->owned;
        return WAIT_OBJECT_0;
    }
    // A lock file cannot be waited on with a bound: poll it.
    const auto start = std::chrono::steady_clock::now();
    const auto bound = std::chrono::milliseconds(BoundOfWait(milliseconds));
    for (;;) {
        if (kru::posix::TryLockFile(mutex->fd.get())) {
            const DWORD result = TakeOver(mutex->fd.get());
            if (result != WAIT_FAILED) ++mutex->owned;
            return result;
        }
        if (errno != EWOULDBLOCK) return WAIT_FAILED;
        if (milliseconds != INFINITE && std::chrono::steady_clock::now() - start >= bound) return WAIT_TIMEOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

KRUWIN_API BOOL ReleaseMutex(HANDLE handle) {
    NamedMutex* mutex = Find(handle);
    if (mutex == nullptr || mutex->owned == 0) return FALSE;
    if (--mutex->owned == 0 && mutex->fd) {
        const char released = '0';
        // The byte first: once the flock goes, the next owner reads it. An
        // unlock that fails ends with the handle's file.
        const bool written = pwrite(mutex->fd.get(), &released, 1, 0) == 1;
        (void)flock(mutex->fd.get(), LOCK_UN);
        if (!written) return FALSE;
    }
    return TRUE;
}

KRUWIN_API BOOL CloseHandle(HANDLE handle) {
    NamedMutex* mutex = nullptr;
    {
        std::lock_guard<std::mutex> guard(HandlesMutex());
        mutex = static_cast<NamedMutex*>(handle);
        if (Handles().erase(mutex) == 0) return FALSE;
    }
    delete mutex;
    return TRUE;
}
