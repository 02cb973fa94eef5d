#include "platform/posix/registry_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/file_replace.h"
#include "platform/native_hive.h"
#include "platform/posix/registry_lock.h"
#include "platform/unique_fd.h"

namespace kru::registry {
namespace {

// The largest buffers kept for the next change's log text.
constexpr size_t kKeptTextCapacity = 64 * 1024;

bool WriteAllAt(int fd, const char* bytes, size_t size, off_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = pwrite(fd, bytes + done, size - done, offset + off_t(done));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(wrote);
    }
    return true;
}

// One key's block in the tree's form.
void AppendKeyBlock(const HiveTree& tree, const HiveKey& key, const std::string& path, std::string& text) {
    text += '[';
    text += regtext::FormatPath(path, tree.originals, tree.form);
    text += "]\n";
    for (size_t i = 0; i < key.values.size(); ++i)
        regtext::FormatValue(text, key.values.at(i), path, tree.originals, tree.form);
    text += '\n';
}

void AppendKeyText(const HiveTree& tree, const HiveKey& key, std::string& path, std::string& text) {
    // Keys without values are written too, so an empty key survives.
    AppendKeyBlock(tree, key, path, text);
    for (const auto& child : key.children()) {
        const size_t length = path.size();
        path += '\\';
        path += child->name;
        AppendKeyText(tree, *child, path, text);
        path.resize(length);
    }
}

// The hive text of the tree in the form it was read in, as regtext::Format
// gives it, and the token line at its end.
std::string HiveText(const HiveTree& tree, const std::string& tokenLine) {
    std::string text = regtext::FormHeader(tree.form);
    text += "\n\n";
    for (int root = 0; root < kRootCount; ++root) {
        const HiveKey& top = tree.roots[root];
        std::string path = RootName(root);
        // The roots themselves hold values only when something wrote them.
        if (top.values.size() != 0) AppendKeyBlock(tree, top, path, text);
        for (const auto& child : top.children()) {
            path.resize(std::strlen(RootName(root)));
            path += '\\';
            path += child->name;
            AppendKeyText(tree, *child, path, text);
        }
    }
    text += tokenLine;
    return regtext::EncodeForm(text, tree.form);
}

// A comment line "; log <16 hex digits>" new to this hive: a hive this
// registry writes, or starts a log for, ends in one, so that no other hive
// file (a seed written again, a copy from before) has the same bytes and a
// log made for it is never read with another.
std::string TokenLine() {
    std::random_device source;
    const uint64_t number = (uint64_t(source()) << 32) ^ source() ^ (uint64_t(getpid()) << 16);
    static const char kDigits[] = "0123456789abcdef";
    std::string line = "; log ";
    for (int shift = 60; shift >= 0; shift -= 4) line.push_back(kDigits[(number >> shift) & 0xF]);
    line += '\n';
    return line;
}

// Gives an 8-bit hive a token line of this process's own at its end, in
// place of the one there (the same length) or appended, without rewriting
// what is in it.
LONG MarkHive(FileStore& store) {
    // Never through a link, so a planted one cannot send the write elsewhere.
    UniqueFd fd(open(store.path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        const char* why = errno == ELOOP ? "it is a symbolic link; not followed" : std::strerror(errno);
        return Unusable(store.path, why, ERROR_WRITE_FAULT);
    }
    struct stat info {};
    std::string bytes;
    bool done = fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && ReadFrom(fd.get(), 0, bytes);
    std::string line = TokenLine();
    size_t at = bytes.size();
    const size_t last = bytes.size() >= 2 ? bytes.rfind('\n', bytes.size() - 2) : std::string::npos;
    const size_t lastStart = last == std::string::npos ? 0 : last + 1;
    if (bytes.size() >= line.size() && bytes.size() - lastStart == line.size() &&
        bytes.compare(lastStart, 6, line, 0, 6) == 0 && bytes.back() == '\n' &&
        bytes.find_first_not_of("0123456789abcdef", lastStart + 6) == bytes.size() - 1) {
        // The hive's own token line, written over; any other last line (a
        // comment of the user's among them) is kept.
        at = lastStart;
    } else if (!bytes.empty() && bytes.back() != '\n') {
        line.insert(0, 1, '\n');
    }
    if (done) {
        bytes.replace(at, std::string::npos, line);
        done = WriteAllAt(fd.get(), line.data(), line.size(), off_t(at)) && fdatasync(fd.get()) == 0 &&
               fstat(fd.get(), &info) == 0;
    }
    const bool closed = fd.close();
    if (!done || !closed) {
        store.state = HiveState::kUnread;  // whatever reached the file is read again
        return ERROR_WRITE_FAULT;
    }
    store.identity = kru::platform::IdentityOf(info);
    store.hash = hivelog::Hash(bytes);
    store.tokenMine = true;
    store.log = LogState();
    return ERROR_SUCCESS;
}

// Writes the tree as a new file beside the hive and renames it over; then
// the log, folded into it, is removed. On failure the hive and its log are
// as they were.
LONG Rewrite(FileStore& store) {
    const std::string text = HiveText(store.tree, TokenLine());
    std::string why;
    if (!kru::platform::WriteFileReplacing(store.path, text, &why)) {
        std::fprintf(stderr, "registry: %s\n", why.c_str());
        return ERROR_WRITE_FAULT;
    }
    store.state = HiveState::kRead;
    store.appendable = store.tree.form != regtext::Form::kVersion5Utf16;
    store.tokenMine = true;
    store.hash = hivelog::Hash(text);
    store.log = LogState();
    store.unsynced = false;
    store.logRenamed = false;
    store.unfolded = false;
    // A log left behind (this unlink failing, or a kill before it) names
    // the old hive's hash and is never applied to the new one.
    unlink(store.logPath.c_str());
    // The identity after the rename, under the lock no other writer holds:
    // the next call then does not parse the hive again.
    struct stat info {};
    if (stat(store.path.c_str(), &info) != 0) {
        store.state = HiveState::kUnread;  // read it again rather than trust a stale identity
        return ERROR_SUCCESS;
    }
    store.identity = kru::platform::IdentityOf(info);
    return ERROR_SUCCESS;
}

// Log text of the records: each a key line, its values and a blank line,
// the key line left out when the key is the one the log's last record named.
const std::string& NoKey() {
    static const std::string none;
    return none;
}

// A deleted value's line as regtext::FormatValue writes it in REGEDIT4 text
// ("name"=-, the default value @=-), written in one piece: a refresh's
// records are mostly deletes of one value each.
void AppendDeletedValue(const std::string& name, std::string& text) {
    if (name.empty()) {
        text.append("@=-\n", 4);
        return;
    }
    // Names seldom hold a character to escape: looked for with memchr,
    // counted only when there is one.
    const bool plain =
        std::memchr(name.data(), '\\', name.size()) == nullptr && std::memchr(name.data(), '"', name.size()) == nullptr;
    size_t escapes = 0;
    if (!plain) {
        for (const char ch : name) escapes += ch == '\\' || ch == '"' ? 1 : 0;
    }
    const size_t at = text.size();
    text.resize(at + 1 + name.size() + escapes + 4);
    char* out = &text[at];
    *out++ = '"';
    if (plain) {
        std::memcpy(out, name.data(), name.size());
        out += name.size();
    } else {
        for (const char ch : name) {
            if (ch == '\\' || ch == '"') *out++ = '\\';
            *out++ = ch;
        }
    }
    std::memcpy(out, "\"=-\n", 4);
}

// lastKey: the key the log's last record names; *endKey: the one it names
// after these records (lastKey itself, a record's path or NoKey()).
// The text is appended to text.
void LogText(const ChangeRecords& records, const std::string& lastKey, const std::string*& endKey, std::string& text) {
    // The log is REGEDIT4 text without originals; made once, not per value.
    static const regtext::Originals kNoOriginals;
    size_t length = text.size();
    for (const regtext::Key& record : records) {
        length += record.path.size() + 8;
        for (const regtext::Value& value : record.values) length += value.name.size() + 4 * value.data.size() + 32;
    }
    text.reserve(length);
    const std::string* current = &lastKey;
    for (const regtext::Key& record : records) {
        const bool sameKey = !record.remove && record.path == *current;
        if (record.remove || record.values.empty() || !sameKey) {
            text += record.remove ? "[-" : "[";
            text += record.path;
            text += "]\n";
        }
        for (const regtext::Value& value : record.values) {
            if (value.remove) {
                AppendDeletedValue(value.name, text);
            } else {
                regtext::FormatValue(text, value, NoKey(), kNoOriginals);
            }
        }
        text += '\n';
        current = record.remove ? &NoKey() : &record.path;
    }
    endKey = current;
}

// Appends the records to the hive's log as one record, cutting off a half
// record a killed writer left; when there is no log of this hive yet, a new
// one replaces whatever is there. Callers hold the hive's lock.
LONG AppendToLog(FileStore& store, const ChangeRecords& records) {
    LogState& log = store.log;
    // The log's last key changes only once the records are written.
    const std::string* endKey = nullptr;
    // One buffer for every change's record (callers hold HiveMutex): the
    // record is made after room for its frame, which is written in front of
    // it once its length and hash are known, so the record is never copied.
    static std::string buffer;
    buffer.resize(hivelog::kFrameRoom);  // what the room held before is written over
    const bool start = log.applied == 0;
    LogText(records, start ? NoKey() : log.key, endKey, buffer);
    const size_t first =
        hivelog::FrameInPlace(buffer, hivelog::kFrameRoom, log.sequence + 1, start ? &store.hash : nullptr);
    const char* const text = buffer.data() + first;
    const size_t size = buffer.size() - first;
    struct stat info {};
    if (start) {
        // A new file renamed over: a reader sees the old log or the new one.
        // Not synced here: like every record it is synced a second after
        // the change (what a lost machine can leave, a log of zero bytes,
        // reads as one not yet begun).
        std::string why;
        const std::string fresh = kru::platform::CreateTemporaryFile(store.logPath, &why);
        if (fresh.empty()) {
            std::fprintf(stderr, "registry: %s\n", why.c_str());
            return ERROR_WRITE_FAULT;
        }
        UniqueFd fd(open(fresh.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        bool written = fd && WriteAllAt(fd.get(), text, size, 0) && fstat(fd.get(), &info) == 0;
        if (!fd.close()) written = false;
        if (!written || !kru::platform::RenameReplacing(fresh, store.logPath)) {
            unlink(fresh.c_str());
            return Unusable(store.logPath, "cannot be written", ERROR_WRITE_FAULT);
        }
        store.logRenamed = true;
    } else {
        // Never through a link, so a planted one cannot send the write elsewhere.
        UniqueFd fd(open(store.logPath.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd) return Unusable(store.logPath, std::strerror(errno));
        if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Unusable(store.logPath, "not a regular file");
        // Whatever follows the whole records is a half one: cut off here,
        // under the lock, by the one writer.
        const bool written = ftruncate(fd.get(), log.applied) == 0 && WriteAllAt(fd.get(), text, size, log.applied) &&
                             fstat(fd.get(), &info) == 0;
        const bool closed = fd.close();
        // Whatever part of the record got there is cut off by the next writer.
        if (!written || !closed) return ERROR_WRITE_FAULT;
    }
    if (endKey != &log.key) log.key = *endKey;
    log.seen = LogSeen::kWhole;
    log.identity = kru::platform::IdentityOf(info);
    log.applied += off_t(size);
    log.sequence += 1;
    // A large change's text is not kept for the next ones.
    if (buffer.capacity() > kKeptTextCapacity) std::string().swap(buffer);
    if (!store.unsynced) store.unsyncedSince = std::chrono::steady_clock::now();
    store.unsynced = true;
    store.unfolded = true;
    return ERROR_SUCCESS;
}

}  // namespace

LONG SyncLog(FileStore& file) {
    if (!file.unsynced) return ERROR_SUCCESS;
    UniqueFd fd(open(file.logPath.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        // Folded into the hive, which was synced, by another writer.
        if (errno != ENOENT) return ERROR_WRITE_FAULT;
        file.unsynced = false;
        return ERROR_SUCCESS;
    }
    bool synced = fdatasync(fd.get()) == 0;
    const bool closed = fd.close();
    if (synced && file.logRenamed) {
        // A new log's name reaches the disk with its folder.
        const size_t slash = file.logPath.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.logPath.substr(0, slash);
        const UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // A file system that cannot sync a folder (EINVAL) has nothing to
        // sync; the folder, only read, is closed without a result that matters.
        synced = dir && (fsync(dir.get()) == 0 || errno == EINVAL);
    }
    if (!synced || !closed) return ERROR_WRITE_FAULT;
    file.unsynced = false;
    file.logRenamed = false;
    return ERROR_SUCCESS;
}

LONG Store(FileStore& store, const ChangeRecords& records) {
    // Its log could never be folded into it.
    if (store.linked) return Unusable(store.path, "it is a symbolic link; not followed", ERROR_WRITE_FAULT);
    if (store.state == HiveState::kAbsent) return Rewrite(store);
    if (store.log.applied == 0 && !store.tokenMine) {
        // A hive that takes no line at its end (UTF-16, or ending inside a
        // continued line) is written whole.
        if (!store.appendable) return Rewrite(store);
        const LONG marked = MarkHive(store);
        if (marked != ERROR_SUCCESS) return marked;
    }
    const LONG appended = AppendToLog(store, records);
    if (appended != ERROR_SUCCESS) return appended;
    // Past twice the hive's size a fresh reader spends more on the log than
    // on the hive.
    if (uint64_t(store.log.applied) > 2 * store.identity.size) {
        // The change is stored in the log; if folding it into the hive fails,
        // the hive and the log stay as they are and the next change tries again.
        (void)Rewrite(store);
    }
    return ERROR_SUCCESS;
}

LONG Fold(FileStore& store) {
    if (!store.unfolded || store.path.empty()) return ERROR_SUCCESS;
    struct stat info {};
    if (lstat(store.path.c_str(), &info) != 0 && errno == ENOENT) {
        store.unfolded = false;  // the hive and its folder went: nothing to fold into
        return ERROR_SUCCESS;
    }
    FileLock lock(store.lockPath);
    if (lock.status() != ERROR_SUCCESS) return lock.status();
    const LONG status = Refresh(store, store.path, Locking::kHeld);
    if (status != ERROR_SUCCESS) return status;
    // Another process may have folded it already.
    if (store.state == HiveState::kAbsent || store.log.applied == 0) {
        store.unfolded = false;
        return ERROR_SUCCESS;
    }
    return Rewrite(store);
}

}  // namespace kru::registry
