#include "platform/posix/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include "platform/file_replace.h"
#include "platform/native_hive.h"
#include "platform/posix/registry_lock.h"

namespace kru::registry {
namespace {

// The largest buffers kept for the next change's log text.
constexpr size_t kKeptTextCapacity = 64 * 1024;
// How often a reader looks again when the hive is folded under it before
// it waits for the hive's lock.
constexpr int kLooksWithoutTheLock = 3;

// The key a document's last record leaves as the one that values alone
// belong to.
void NoteLastKey(const regtext::Document& document, LogState& log) {
    if (document.keys.empty()) return;
    const regtext::Key& last = document.keys.back();
    log.key = last.remove ? std::string() : last.path;
}

// Reads from offset to the end of the file.
bool ReadFrom(int fd, off_t offset, std::string& bytes) {
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        bytes.append(buffer, size_t(got));
        offset += got;
    }
}

bool WriteAllAt(int fd, const std::string& bytes, off_t offset) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = pwrite(fd, bytes.data() + done, bytes.size() - done, offset + off_t(done));
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(wrote);
    }
    return true;
}

// Puts the parsed document in place of the tree, keeping its form and what
// the narrow tree cannot hold, so that the hive is written back so.
bool LoadTree(regtext::Document document, HiveTree& tree, std::string& error) {
    HiveTree fresh;
    ClearTree(fresh);
    fresh.form = document.form;
    fresh.originals = document.originals;
    if (!TreeFromDocument(std::move(document), fresh, error)) return false;
    for (int root = 0; root < kRootCount; ++root) tree.roots[root] = std::move(fresh.roots[root]);
    tree.form = fresh.form;
    tree.originals = std::move(fresh.originals);
    return true;
}

// A lock file in place that is not a regular file makes the registry
// unusable; a missing one is made at the first change.
LONG CheckLockFile(const std::string& lockPath) {
    struct stat info {};
    if (lstat(lockPath.c_str(), &info) != 0) {
        return errno == ENOENT ? ERROR_SUCCESS : Unusable(lockPath, std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode)) return Unusable(lockPath, "it is a symbolic link; not followed");
    return S_ISREG(info.st_mode) ? ERROR_SUCCESS : Unusable(lockPath, "not a regular file");
}

// Reads and parses the hive file at path (info: its stat) into the store; no
// log applied yet.
LONG LoadHive(FileStore& store, const std::string& path, const struct stat& info) {
    ++store.generation;
    store.loaded = true;
    if (store.path != path || store.logPath.empty()) {
        store.path = path;
        store.logPath = path + ".log";
        store.lockPath = path + ".lock";
    }
    store.exists = true;
    store.identity = kru::platform::IdentityOf(info);
    store.log = LogState();
    store.bad = true;
    struct stat link {};
    store.linked = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    ClearTree(store.tree);
    // Only a regular file is read: opening a FIFO or a device would block,
    // or read without end. O_NONBLOCK keeps the open itself from blocking.
    // What is wrong is said once; the store remembers the file as bad.
    if (!S_ISREG(info.st_mode)) return Unusable(path, "not a regular file");
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Unusable(path, std::strerror(errno));
    std::string bytes;
    struct stat opened {};
    const bool read = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ReadFrom(fd, 0, bytes);
    close(fd);
    if (!read) {
        store.loaded = false;  // try again at the next call
        return Unusable(path, "cannot be read");
    }
    // The identity of the file actually read: a rename between stat and
    // open then shows as a change at the next call.
    store.identity = kru::platform::IdentityOf(opened);
    store.hash = hivelog::Hash(bytes);
    store.tokenMine = false;
    store.appendable = !(bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE);
    regtext::Document document;
    std::string error;
    size_t line = 0;
    if (!regtext::Parse(bytes, document, error, line) || !LoadTree(std::move(document), store.tree, error)) {
        return Unusable(path, (line != 0 ? "line " + std::to_string(line) + ": " : std::string()) +
                                  "does not parse: " + error);
    }
    // Not remembered as bad: the lock is looked at again at the next call.
    const LONG lock = CheckLockFile(store.lockPath);
    if (lock != ERROR_SUCCESS) {
        store.loaded = false;
        return lock;
    }
    store.bad = false;
    return ERROR_SUCCESS;
}

// What a look at the log found beside applying it.
enum class LogLook {
    kCurrent,      // the tree holds the hive and every whole record of its log
    kLookAtHive,   // no log of this hive: it is current if the hive is still the one read
    kReadAgain,    // the log no longer holds what was applied: read the hive again
};

// What is wrong with the log and on which of its lines, as the check of the
// files finds it reading the log from its start (its lines are not counted
// as it grows); else why alone.
std::string WhereInLog(const FileStore& store, const std::string& why) {
    const std::optional<hivelog::Problem> problem = hivelog::CheckHiveFiles(store.path);
    if (!problem || problem->line == 0) return why;
    return "line " + std::to_string(problem->line) + ": " + problem->what;
}

// Applies the whole records appended to the hive's log since the last look.
LONG CatchUpLog(FileStore& store, LogLook& look) {
    look = LogLook::kCurrent;
    LogState& log = store.log;
    struct stat info;  // filled by the call before any read
    if (lstat(store.logPath.c_str(), &info) != 0) {
        if (errno != ENOENT) return Unusable(store.logPath, std::strerror(errno));
        // Folded by another process (the hive was replaced before the log
        // went), or there is none.
        look = log.applied != 0 ? LogLook::kReadAgain : LogLook::kLookAtHive;
        log = LogState();
        return ERROR_SUCCESS;
    }
    if (S_ISLNK(info.st_mode)) return Unusable(store.logPath, "it is a symbolic link; not followed");
    if (!S_ISREG(info.st_mode)) return Unusable(store.logPath, "not a regular file");
    const kru::platform::FileIdentity identity = kru::platform::IdentityOf(info);
    // A log grows while nobody cuts a half record off its end, so one that
    // looks as it did and had none is as it was; one with a half record is
    // read again, since the next writer cuts it and may write a record of
    // the same length in its place.
    if (log.seen && identity == log.identity && !log.halfTail) {
        if (log.old) look = LogLook::kLookAtHive;
        return ERROR_SUCCESS;
    }
    if (log.seen && (identity.file != log.identity.file || identity.device != log.identity.device)) {
        if (log.applied != 0) {
            look = LogLook::kReadAgain;
            return ERROR_SUCCESS;
        }
        log = LogState();
    }
    if (info.st_size < log.applied) {
        look = LogLook::kReadAgain;
        return ERROR_SUCCESS;
    }
    const int fd = open(store.logPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) return Unusable(store.logPath, std::strerror(errno));
        look = LogLook::kReadAgain;  // removed by a fold since the look
        return ERROR_SUCCESS;
    }
    std::string bytes;
    struct stat opened {};
    const bool read = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ReadFrom(fd, log.applied, bytes);
    close(fd);
    if (!read) return Unusable(store.logPath, "cannot be read");
    const kru::platform::FileIdentity openedIdentity = kru::platform::IdentityOf(opened);
    if (log.seen && (openedIdentity.file != log.identity.file || openedIdentity.device != log.identity.device) &&
        log.applied != 0) {
        look = LogLook::kReadAgain;
        return ERROR_SUCCESS;
    }
    hivelog::Scan scan;
    std::string why;
    size_t line = 0;
    if (!hivelog::ScanLog(bytes, size_t(log.applied), store.hash, log.sequence, /*firstLine=*/1, scan, why, line)) {
        store.loaded = false;  // read everything again at the next call
        return Unusable(store.logPath, WhereInLog(store, why));
    }
    log.seen = true;
    // The identity of what was read; a record appended since shows at the
    // next look.
    log.identity = openedIdentity;
    log.identity.size = uint64_t(log.applied) + bytes.size();
    log.halfTail = scan.halfTail;
    log.old = scan.old;
    if (scan.old) {
        look = LogLook::kLookAtHive;
        return ERROR_SUCCESS;
    }
    if (scan.whole == 0) return ERROR_SUCCESS;
    // A record may hold values alone, of the key of the record before.
    std::string text;
    if (log.applied != 0) {
        text = "REGEDIT4\n";
        if (!log.key.empty()) text += "[" + log.key + "]\n";
    }
    text.append(bytes, 0, scan.whole);
    regtext::Document document;
    if (!regtext::Parse(text, document, why, line)) {
        store.loaded = false;
        return Unusable(store.logPath, WhereInLog(store, "does not parse: " + why));
    }
    NoteLastKey(document, log);
    if (!TreeFromDocument(std::move(document), store.tree, why)) {
        store.loaded = false;
        return Unusable(store.logPath, "does not parse: " + why);
    }
    ++store.generation;
    log.applied += off_t(scan.whole);
    log.sequence = scan.sequence;
    return ERROR_SUCCESS;
}

// One look at the hive and its log. settled false: the hive was being
// folded or replaced under the look; look again.
LONG LookOnce(FileStore& store, const std::string& path, bool& settled) {
    settled = true;
    struct stat info;  // filled by the call before any read
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return Unusable(path, std::strerror(errno));
        // No hive, no registry: a log without its hive is never applied.
        if (store.loaded && store.path == path && !store.exists) return ERROR_SUCCESS;
        ClearTree(store.tree);
        ++store.generation;
        store.loaded = true;
        store.path = path;
        store.logPath = path + ".log";
        store.lockPath = path + ".lock";
        store.exists = false;
        store.bad = false;
        store.linked = false;
        store.hash = 0;
        store.log = LogState();
        return ERROR_SUCCESS;
    }
    if (!(store.loaded && store.path == path && store.exists && store.identity == kru::platform::IdentityOf(info))) {
        const LONG status = LoadHive(store, path, info);
        if (status != ERROR_SUCCESS) return status;
    } else if (store.bad) {
        return ERROR_BADDB;
    }
    LogLook look = LogLook::kCurrent;
    const LONG status = CatchUpLog(store, look);
    if (status != ERROR_SUCCESS || look == LogLook::kCurrent) return status;
    // The hive is replaced before its log goes: with no log of its own,
    // the hive read is current while it is still the file at path.
    if (look == LogLook::kLookAtHive && stat(path.c_str(), &info) == 0 &&
        store.identity == kru::platform::IdentityOf(info)) {
        return ERROR_SUCCESS;
    }
    store.loaded = false;
    settled = false;
    return ERROR_SUCCESS;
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
    const int fd = open(store.path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const char* why = errno == ELOOP ? "it is a symbolic link; not followed" : std::strerror(errno);
        return Unusable(store.path, why, ERROR_WRITE_FAULT);
    }
    struct stat info {};
    std::string bytes;
    bool done = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ReadFrom(fd, 0, bytes);
    std::string line = TokenLine();
    size_t at = bytes.size();
    const size_t last = bytes.size() >= 2 ? bytes.rfind('\n', bytes.size() - 2) : std::string::npos;
    const size_t lastStart = last == std::string::npos ? 0 : last + 1;
    if (bytes.size() >= line.size() && bytes.size() - lastStart == line.size() &&
        bytes.compare(lastStart, 6, line, 0, 6) == 0 && bytes.back() == '\n') {
        at = lastStart;  // the hive's own token line, written over
    } else if (!bytes.empty() && bytes.back() != '\n') {
        line.insert(0, 1, '\n');
    }
    if (done) {
        bytes.replace(at, std::string::npos, line);
        done = WriteAllAt(fd, line, off_t(at)) && fdatasync(fd) == 0 && fstat(fd, &info) == 0;
    }
    const bool closed = close(fd) == 0;
    if (!done || !closed) {
        store.loaded = false;  // whatever reached the file is read again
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
    store.exists = true;
    store.bad = false;
    store.appendable = store.tree.form != regtext::Form::kVersion5Utf16;
    store.tokenMine = true;
    store.hash = hivelog::Hash(text);
    store.log = LogState();
    store.unsynced = false;
    store.unfolded = false;
    // A log left behind (this unlink failing, or a kill before it) names
    // the old hive's hash and is never applied to the new one.
    unlink(store.logPath.c_str());
    // The identity after the rename, under the lock no other writer holds:
    // the next call then does not parse the hive again.
    struct stat info {};
    if (stat(store.path.c_str(), &info) != 0) {
        store.loaded = false;  // read it again rather than trust a stale identity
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
        for (const regtext::Value& value : record.values) regtext::FormatValue(text, value, NoKey(), kNoOriginals);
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
    // One buffer each for every change's record and its text (callers hold
    // HiveMutex).
    static std::string body;
    static std::string text;
    body.clear();
    text.clear();
    const bool start = log.applied == 0;
    LogText(records, start ? NoKey() : log.key, endKey, body);
    if (start) text = hivelog::Header(store.hash);
    hivelog::AppendFrame(text, log.sequence + 1, body);
    text += body;
    struct stat info {};
    if (start) {
        // A new file renamed over: a reader sees the old log or the new one.
        std::string why;
        if (!kru::platform::WriteFileReplacing(store.logPath, text, &why)) {
            std::fprintf(stderr, "registry: %s\n", why.c_str());
            return ERROR_WRITE_FAULT;
        }
        if (lstat(store.logPath.c_str(), &info) != 0) return Unusable(store.logPath, std::strerror(errno), ERROR_WRITE_FAULT);
    } else {
        // Never through a link, so a planted one cannot send the write elsewhere.
        const int fd = open(store.logPath.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return Unusable(store.logPath, std::strerror(errno));
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            return Unusable(store.logPath, "not a regular file");
        }
        // Whatever follows the whole records is a half one: cut off here,
        // under the lock, by the one writer.
        const bool written = ftruncate(fd, log.applied) == 0 && WriteAllAt(fd, text, log.applied) && fstat(fd, &info) == 0;
        const bool closed = close(fd) == 0;
        // Whatever part of the record got there is cut off by the next writer.
        if (!written || !closed) return ERROR_WRITE_FAULT;
    }
    if (endKey != &log.key) log.key = *endKey;
    log.seen = true;
    log.identity = kru::platform::IdentityOf(info);
    log.applied += off_t(text.size());
    log.sequence += 1;
    log.old = false;
    log.halfTail = false;
    // A large change's text is not kept for the next ones.
    if (text.capacity() > kKeptTextCapacity) std::string().swap(text);
    if (body.capacity() > kKeptTextCapacity) std::string().swap(body);
    if (!store.unsynced) store.unsyncedSince = std::chrono::steady_clock::now();
    store.unsynced = true;
    store.unfolded = true;
    return ERROR_SUCCESS;
}

}  // namespace

LONG SyncLog(FileStore& file) {
    if (!file.unsynced) return ERROR_SUCCESS;
    const int fd = open(file.logPath.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Folded into the hive, which was synced, by another writer.
        if (errno != ENOENT) return ERROR_WRITE_FAULT;
        file.unsynced = false;
        return ERROR_SUCCESS;
    }
    const bool synced = fdatasync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!synced || !closed) return ERROR_WRITE_FAULT;
    file.unsynced = false;
    return ERROR_SUCCESS;
}

posix::WatchedVariable& HiveVariable() {
    static posix::WatchedVariable variable("KRU_REGISTRY");
    return variable;
}

LONG Unusable(const std::string& path, const std::string& why, LONG status) {
    std::fprintf(stderr, "registry: %s: %s\n", path.c_str(), why.c_str());
    return status;
}

LONG Refresh(FileStore& store, const std::string& path, Locking locking) {
    for (int looks = 0;; ++looks) {
        bool settled = true;
        const LONG status = LookOnce(store, path, settled);
        if (status != ERROR_SUCCESS || settled) return status;
        if (looks + 1 < kLooksWithoutTheLock) continue;
        if (locking == Locking::kHeld) {
            // Under the lock only another program changes the files; it is
            // read as it stands after that many looks.
            if (looks + 1 < 2 * kLooksWithoutTheLock) continue;
            return Unusable(path, "changed at every look, even under the hive's lock");
        }
        // Writers and folders hold the lock: under it the files stand still.
        FileLock lock(path + ".lock");
        if (lock.status() != ERROR_SUCCESS) return lock.status();
        return Refresh(store, path, Locking::kHeld);
    }
}

LONG Store(FileStore& store, const ChangeRecords& records) {
    // Its log could never be folded into it.
    if (store.linked) return Unusable(store.path, "it is a symbolic link; not followed", ERROR_WRITE_FAULT);
    if (!store.exists) return Rewrite(store);
    if (store.log.applied == 0 && !store.tokenMine) {
        // A UTF-16 hive takes no line at its end: it is written whole.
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
    if (!store.exists || store.log.applied == 0) {
        store.unfolded = false;
        return ERROR_SUCCESS;
    }
    return Rewrite(store);
}

}  // namespace kru::registry
