#include "platform/file_replace.h"

#include "platform/process.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#ifdef _WIN32
#include "platform/winapi.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/unique_fd.h"
#endif

namespace kru::platform {

namespace {

const char kMarker[] = ".kru-";
const char kSuffix[] = ".new";

// 64 bits nobody can guess ahead: a link planted at the next name would
// otherwise catch the write.
uint64_t Unpredictable() {
    // The counter keeps two calls in the same clock tick apart, even when there is no random
    // device.
    static std::atomic<uint64_t> counter{0};
    uint64_t bits = counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
    bits ^= static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    try {
        std::random_device device;
        bits ^= static_cast<uint64_t>(device()) << 32 | device();
    } catch (const std::exception&) {
        // The clock and the counter still make the name unique.
    }
    return bits;
}

std::string NewFileName(const std::string& path) {
    // Sixteen hex digits and the NUL. IsReplacementName counts on exactly sixteen, hence the zero
    // padding.
    char random[17];
    std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(Unpredictable()));
    // For "a.txt" in process 42 this gives "a.txt.kru-42-<16 hex digits>.new". It lies in the
    // target's own folder, so the final rename stays within one file system.
    return path + kMarker + std::to_string(CurrentProcessId()) + "-" + random + kSuffix;
}

bool AllDigits(const std::string& text, size_t begin, size_t end) {
    // An empty range is refused, so a name with no process id does not pass.
    if (begin >= end) return false;
    for (size_t i = begin; i < end; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Returns false in every case, so that a caller can report and return in one statement. why may be
// null.
bool Fail(std::string* why, const std::string& path, const std::string& reason) {
    if (why != nullptr) *why = "cannot write " + path + ": " + reason;
    return false;
}

#ifdef _WIN32

std::string SystemReason(DWORD code) {
    UniqueLocalMemory memory;  // the text FormatMessage allocated
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(memory.put()), 0, nullptr);
    const char* text = static_cast<const char*>(memory.get());
    std::string reason = length != 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(code);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

// A new file beside path under a name of NewFileName, never an existing one.
UniqueFileHandle CreateNewFile(const std::string& path, std::string& newFile) {
    UniqueFileHandle out;
    for (int attempt = 0; attempt < 16 && !out; ++attempt) {
        newFile = NewFileName(path);
        out.reset(CreateFileA(newFile.c_str(), GENERIC_WRITE, /*dwShareMode=*/0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        // Only a name already taken is worth another try; any other error would come back the
        // same, so it is left for the caller to report.
        if (!out && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return out;
}

// Leaves an empty file under the new name, which reserves that name. Nothing is written to it, and
// path itself is not touched.
bool CreateTemporary(const std::string& path, std::string& newFile, std::string* why) {
    const UniqueFileHandle out = CreateNewFile(path, newFile);
    if (!out) return Fail(why, path, SystemReason(GetLastError()));
    return true;
}

bool WriteReplacing(const std::string& path, const std::string& contents, std::string* why) {
    // These are the attributes of the path itself, not of a link's target, so a link shows as a
    // reparse point. A path that does not exist yet passes.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Fail(why, path, "it is a link; not followed");
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(why, path, "not a regular file");
    }
    std::string newFile;
    UniqueFileHandle out = CreateNewFile(path, newFile);
    if (!out) return Fail(why, path, SystemReason(GetLastError()));
    size_t done = 0;
    DWORD failure = 0;
    while (done < contents.size() && failure == 0) {
        DWORD wrote = 0;
        // WriteFile takes a 32-bit count, so large contents go in pieces of at most 1 GiB; 2.5 GiB
        // takes at least three writes.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(contents.size() - done, 1u << 30));
        if (!WriteFile(out.get(), contents.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
            failure = GetLastError();
            // A write that reports success but takes no bytes may leave no error code. Without one
            // the loop would go round for ever.
            if (failure == 0) failure = ERROR_WRITE_FAULT;
        }
        done += wrote;
    }
    if (failure == 0 && !FlushFileBuffers(out.get())) failure = GetLastError();
    // Closed before the move, because the file was opened without sharing and could not be renamed
    // while open. The close runs after a failed write too, but does not replace the earlier error.
    if (!out.close() && failure == 0) failure = GetLastError();
    if (failure == 0 &&
        !MoveFileExA(newFile.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failure = GetLastError();
    }
    if (failure != 0) {
        // The failure reported is the write's; a leftover new file is
        // cleared later by RemoveStaleReplacements.
        (void)DeleteFileA(newFile.c_str());
        return Fail(why, path, SystemReason(failure));
    }
    return true;
}

#else

std::string SystemReason(int code) { return std::error_code(code, std::generic_category()).message(); }

// write may take fewer bytes than it was given, so the loop goes on from where it stopped. A call
// interrupted by a signal is repeated; on any other error errno is left for the caller.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// "a/b.txt" gives "a", "/b.txt" gives "/" and a bare "b.txt" gives ".", so that there is always a
// folder to open.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// After the rename the new name must reach the disk too. A file system
// that cannot sync a folder (EINVAL) has nothing to sync.
void SyncFolder(const std::string& path) {
    const UniqueFd folder(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return;
    // The file is in place either way; a folder not synced only delays the
    // new name on disk.
    (void)fsync(folder.get());
}

// A new file beside path under a name of NewFileName: created exclusive,
// never through a link, never an existing file.
UniqueFd CreateNewFile(const std::string& path, std::string& newFile) {
    UniqueFd fd;
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        newFile = NewFileName(path);
        // The process umask narrows 0666. WriteReplacing then sets the mode of the file being
        // replaced, if there was one.
        fd.reset(open(newFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd && errno != EEXIST) break;
    }
    return fd;
}

bool CreateTemporary(const std::string& path, std::string& newFile, std::string* why) {
    const UniqueFd fd = CreateNewFile(path, newFile);
    if (!fd) return Fail(why, path, SystemReason(errno));
    return true;
}

bool WriteReplacing(const std::string& path, const std::string& contents, std::string* why) {
    struct stat target {};
    bool keepMode = false;
    // lstat looks at the link itself, where stat would follow it. A missing target is the normal
    // first write; any other error stops before a new file is made.
    if (lstat(path.c_str(), &target) == 0) {
        if (S_ISLNK(target.st_mode)) return Fail(why, path, "it is a symbolic link; not followed");
        if (!S_ISREG(target.st_mode)) return Fail(why, path, "not a regular file");
        keepMode = true;
    } else if (errno != ENOENT) {
        return Fail(why, path, SystemReason(errno));
    }
    std::string newFile;
    UniqueFd fd = CreateNewFile(path, newFile);
    if (!fd) return Fail(why, path, SystemReason(errno));
    // Holds the first error. Each later step runs only while it is zero, except the close, which
    // has to happen anyway.
    int failure = 0;
    // The rename puts a different inode in place, so the old permission bits would be lost unless
    // they are copied over first.
    if (keepMode && fchmod(fd.get(), target.st_mode & 07777) != 0) failure = errno;
    if (failure == 0 && !WriteAll(fd.get(), contents)) failure = errno;
    // The data must be on disk before the rename, or a crash could leave the target's name on a
    // file with missing contents.
    if (failure == 0 && fsync(fd.get()) != 0) failure = errno;
    if (!fd.close() && failure == 0) failure = errno;
    // The target may have become a link since it was looked at; rename
    // would replace the link itself, but a link stays refused.
    // A new file that cannot be removed is cleared later by
    // RemoveStaleReplacements; the failure reported is the write's.
    if (failure == 0 && lstat(path.c_str(), &target) == 0 && S_ISLNK(target.st_mode)) {
        (void)unlink(newFile.c_str());
        return Fail(why, path, "it is a symbolic link; not followed");
    }
    if (failure == 0 && rename(newFile.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) {
        (void)unlink(newFile.c_str());
        return Fail(why, path, SystemReason(failure));
    }
    SyncFolder(path);
    return true;
}

#endif

}  // namespace

// The bare rename step for a file the caller has prepared: unlike WriteFileReplacing it does not
// look for links, flush the contents or sync the folder.
bool RenameReplacing(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool WriteFileReplacing(const std::string& path, const std::string& contents, std::string* why) {
    try {
        return WriteReplacing(path, contents, why);
    } catch (const std::exception& error) {
        return Fail(why, path, error.what());
    }
}

// Returns the name of a new empty file beside path, or an empty string on failure. The file stays
// until the caller renames or removes it.
std::string CreateTemporaryFile(const std::string& path, std::string* why) {
    std::string newFile;
    try {
        if (!CreateTemporary(path, newFile, why)) return std::string();
    } catch (const std::exception& error) {
        Fail(why, path, error.what());
        return std::string();
    }
    return newFile;
}

bool IsReplacementName(const std::string& name, unsigned long* processId) {
    size_t pidBegin = 0;
    size_t pidEnd = 0;
    // The last marker counts, so a target whose own name contains ".kru-" is still read correctly.
    // A name that begins with the marker has no target and is not taken as this form.
    const size_t marker = name.rfind(kMarker);
    if (marker != std::string::npos && marker > 0 && EndsWith(name, kSuffix)) {
        // <target>.kru-<pid>-<16 hex digits>.new
        pidBegin = marker + sizeof kMarker - 1;
        pidEnd = name.find('-', pidBegin);
        const size_t hexEnd = name.size() - (sizeof kSuffix - 1);
        // The dash and sixteen digits make 17. In "a.txt.kru-42-0123456789abcdef.new" the id runs
        // from 10 to 12 and the digits end at 29, which is 12 + 17.
        if (pidEnd == std::string::npos || hexEnd != pidEnd + 17) return false;
        for (size_t i = pidEnd + 1; i < hexEnd; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    } else if (EndsWith(name, kSuffix)) {
        // <hive>.reg.<pid>.new
        const size_t dot = name.rfind('.', name.size() - sizeof kSuffix);
        // The search for the dot starts before the suffix: in "user.reg.42.new" it finds the one
        // at 8, which leaves "user.reg" in front and 42 as the id.
        if (dot == std::string::npos || !EndsWith(name.substr(0, dot), ".reg")) return false;
        pidBegin = dot + 1;
        pidEnd = name.size() - (sizeof kSuffix - 1);
    } else {
        // <target>.new<pid>-<n>
        const size_t at = name.rfind(kSuffix);
        if (at == std::string::npos || at == 0) return false;
        pidBegin = at + sizeof kSuffix - 1;
        pidEnd = name.find('-', pidBegin);
        // In "a.txt.new42-7" the id is 42, and everything after the dash has to be digits.
        if (pidEnd == std::string::npos || !AllDigits(name, pidEnd + 1, name.size())) return false;
    }
    // Nine digits at most keep std::stoul within a 32-bit unsigned long, so it cannot throw.
    // processId is written only when the whole name matches.
    if (!AllDigits(name, pidBegin, pidEnd) || pidEnd - pidBegin > 9) return false;
    if (processId != nullptr) *processId = std::stoul(name.substr(pidBegin, pidEnd - pidBegin));
    return true;
}

int RemoveStaleReplacements(const std::string& folder) {
    namespace fs = std::filesystem;
    int removed = 0;
    std::error_code error;
    // A folder that cannot be opened gives 0, and an error on the way ends the walk with the count
    // so far.
    for (fs::directory_iterator entry(fs::path(folder), error), end; !error && entry != end; entry.increment(error)) {
        unsigned long owner = 0;
        const std::string name = entry->path().filename().string();
        // Files of this process and of processes still running may be in the middle of a write, so
        // they stay.
        if (!IsReplacementName(name, &owner) || owner == CurrentProcessId() || !ProcessIsGone(owner)) continue;
        // Kept apart from the walk's own error, so that one entry that cannot be examined or
        // removed does not end the loop.
        std::error_code ignored;
        // A folder with a matching name is left alone. For a link, fs::remove takes away the link
        // and not what it points to.
        if (!entry->is_symlink(ignored) && !entry->is_regular_file(ignored)) continue;
        if (fs::remove(entry->path(), ignored)) ++removed;
    }
    return removed;
}

}  // namespace kru::platform
