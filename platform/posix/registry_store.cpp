#include "platform/posix/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/file_replace.h"

namespace kru::registry {
namespace {

const char kHeader[] = "REGEDIT4\n";
const char kTokenLine[] = "; log ";
// The largest buffer kept for the next change's log text.
constexpr size_t kKeptTextCapacity = 64 * 1024;

// The key a document's last record leaves as the one that values alone
// belong to.
void NoteLastKey(const regtext::Document& document, LogState& log) {
    if (document.keys.empty()) return;
    const regtext::Key& last = document.keys.back();
    log.key = last.remove ? std::string() : last.path;
}

// The hive file as last seen. exists false: the file is absent and the tree
}  // namespace

LONG SyncLog(FileStore& file) {
    if (!file.unsynced) return ERROR_SUCCESS;
    const int fd = open(file.logPath.c_str(), O_WRONLY | O_CLOEXEC);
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


namespace {

// The file store, whose last changes are synced when the process ends.
struct SyncedAtExit {
    FileStore store;
    ~SyncedAtExit() { SyncLog(store); }
};

}  // namespace

FileStore& TheFileStore() {
    static SyncedAtExit file;
    return file.store;
}

posix::WatchedVariable& HiveVariable() {
    static posix::WatchedVariable variable("KRU_REGISTRY");
    return variable;
}

namespace {


std::string LogPath(const std::string& hivePath) { return hivePath + ".log"; }

std::string LogHeader(const std::string& token) { return kHeader + std::string(kTokenLine) + token + "\n\n"; }

// The token of a hive whose last line is "; log <token>", or "".
std::string TokenOf(const std::string& file) {
    // A UTF-16 hive's last line, as 8-bit text with LF line ends.
    std::string bytes;
    if (file.size() >= 2 && uint8_t(file[0]) == 0xFF && uint8_t(file[1]) == 0xFE) {
        const size_t tail = file.size() < 200 ? 2 : file.size() - 200 + (file.size() % 2);
        for (size_t i = tail; i + 1 < file.size(); i += 2) {
            const unsigned unit = uint8_t(file[i]) | uint8_t(file[i + 1]) << 8;
            if (unit != '\r') bytes.push_back(unit < 0x80 ? char(unit) : '?');
        }
    } else {
        bytes = file;
    }
    if (bytes.size() < 2 || bytes.back() != '\n') return std::string();
    const size_t previous = bytes.rfind('\n', bytes.size() - 2);
    const size_t start = previous == std::string::npos ? 0 : previous + 1;
    const size_t prefix = sizeof kTokenLine - 1;
    if (bytes.compare(start, prefix, kTokenLine) != 0) return std::string();
    std::string token = bytes.substr(start + prefix, bytes.size() - 1 - start - prefix);
    const bool plain = !token.empty() && std::all_of(token.begin(), token.end(), [](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
    });
    return plain ? token : std::string();
}

std::string NewToken() {
    std::random_device source;
    const uint64_t number = (uint64_t(source()) << 32) ^ source() ^ (uint64_t(getpid()) << 16);
    static const char kDigits[] = "0123456789abcdef";
    std::string token(16, '0');
    for (int i = 0; i < 16; ++i) token[size_t(i)] = kDigits[(number >> (4 * (15 - i))) & 0xF];
    return token;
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

// One line on standard error naming the file and what is wrong with it:
}  // namespace

// the registry calls themselves can only return a code.
LONG Unusable(const std::string& path, const std::string& why, LONG status) {
    std::fprintf(stderr, "registry: %s: %s\n", path.c_str(), why.c_str());
    return status;
}


namespace {

// Reads and parses the hive file at path (info: its stat) into the store; no
// log applied yet.
LONG LoadHive(FileStore& store, const std::string& path, const struct stat& info) {
    ++store.generation;
    store.loaded = true;
    store.logPath = LogPath(path);
    store.path = path;
    store.exists = true;
    store.identity = kru::platform::IdentityOf(info);
    store.token.clear();
    store.log = LogState();
    store.bad = true;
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
    store.token = TokenOf(bytes);
    // A token line can be added at the end of 8-bit text, not of UTF-16.
    store.appendable = !(bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE);
    store.log = LogState();
    regtext::Document document;
    std::string error;
    HiveTree fresh;
    ClearTree(fresh);
    store.bad = !regtext::Parse(bytes, document, error);
    // The form and what the narrow tree cannot hold stay with the hive; the
    // log's records, in REGEDIT4, are applied to it without them.
    fresh.form = document.form;
    fresh.originals = document.originals;
    store.bad = store.bad || !TreeFromDocument(std::move(document), fresh, error);
    if (store.bad) return Unusable(path, "does not parse: " + error);
    for (int root = 0; root < kRootCount; ++root) store.tree.roots[root] = std::move(fresh.roots[root]);
    store.tree.form = fresh.form;
    store.tree.originals = std::move(fresh.originals);
    return ERROR_SUCCESS;
}

// Applies the records appended to the hive's log since the last look.
// replaced: the log no longer holds what was applied (the hive must be read
// again).
LONG CatchUpLog(FileStore& store, bool& replaced) {
    replaced = false;
    if (store.token.empty()) return ERROR_SUCCESS;
    LogState& log = store.log;
    struct stat info;  // filled by the call before any read
    if (stat(store.logPath.c_str(), &info) != 0) {
        if (errno != ENOENT) return ERROR_BADDB;
        replaced = log.applied != 0;
        log = LogState();
        return ERROR_SUCCESS;
    }
    if (log.inode != 0 && (info.st_ino != log.inode || info.st_dev != log.device)) {
        if (log.applied != 0) {
            replaced = true;
            return ERROR_SUCCESS;
        }
        log = LogState();
    }
    if (info.st_size < log.applied) {
        replaced = true;
        return ERROR_SUCCESS;
    }
    if (info.st_size == log.seenSize && log.inode != 0) return ERROR_SUCCESS;
    log.device = info.st_dev;
    log.inode = info.st_ino;
    log.seenSize = info.st_size;
    // A log made for another hive that changed size may have been started
    // again for this one: its header is read again.
    log.foreign = false;

    if (!S_ISREG(info.st_mode)) return Unusable(store.logPath, "not a regular file");
    const int fd = open(store.logPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Unusable(store.logPath, std::strerror(errno));
    std::string bytes;
    struct stat opened {};
    const bool read = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ReadFrom(fd, log.applied, bytes);
    close(fd);
    if (!read) return Unusable(store.logPath, "cannot be read");
    // Only whole records count: a writer may be half-way through one, or
    // may have been killed in it.
    const size_t end = bytes.rfind("\n\n");
    if (end == std::string::npos) return ERROR_SUCCESS;
    const size_t complete = end + 2;
    std::string text;
    if (log.applied == 0) {
        const std::string header = LogHeader(store.token);
        if (bytes.compare(0, header.size(), header) != 0) {
            log.foreign = true;
            return ERROR_SUCCESS;
        }
        text = bytes.substr(0, complete);
    } else {
        // A record may hold values alone, of the key of the record before.
        text = kHeader;
        if (!log.key.empty()) text += "[" + log.key + "]\n";
        text.append(bytes, 0, complete);
    }
    regtext::Document document;
    std::string error;
    if (!regtext::Parse(text, document, error)) {
        store.loaded = false;  // read everything again at the next call
        return Unusable(store.logPath, "does not parse: " + error);
    }
    NoteLastKey(document, log);
    if (!TreeFromDocument(std::move(document), store.tree, error)) {
        store.loaded = false;
        return Unusable(store.logPath, "does not parse: " + error);
    }
    ++store.generation;
    log.applied += off_t(complete);
    return ERROR_SUCCESS;
}

}  // namespace

// Brings the file store up to date with the hive at path and its log.
LONG Refresh(FileStore& store, const std::string& path) {
    struct stat info;  // filled by the call before any read
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return ERROR_BADDB;
        if (store.loaded && store.path == path && !store.exists) return ERROR_SUCCESS;
        ClearTree(store.tree);
        ++store.generation;
        store.loaded = true;
        store.logPath = LogPath(path);
    store.path = path;
        store.exists = false;
        store.bad = false;
        store.token.clear();
        store.log = LogState();
        return ERROR_SUCCESS;
    }
    if (!(store.loaded && store.path == path && store.exists && store.identity == kru::platform::IdentityOf(info))) {
        const LONG status = LoadHive(store, path, info);
        if (status != ERROR_SUCCESS) return status;
    } else if (store.bad) {
        return ERROR_BADDB;
    }
    bool replaced = false;
    LONG status = CatchUpLog(store, replaced);
    if (status != ERROR_SUCCESS || !replaced) return status;
    // After a fresh load nothing of the log is applied, so it cannot be
    // replaced under it again.
    if (stat(path.c_str(), &info) != 0) return ERROR_BADDB;
    status = LoadHive(store, path, info);
    if (status != ERROR_SUCCESS) return status;
    return CatchUpLog(store, replaced);
}

namespace {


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
// gives it, with the token line at the end.
std::string HiveText(const HiveTree& tree, const std::string& token) {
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
    text += kTokenLine;
    text += token;
    text += '\n';
    return regtext::EncodeForm(text, tree.form);
}

// Writes the tree as a new file beside the hive, with a new token, and
// renames it over; then the old log, made for the old token, is removed.
// On failure the hive and its log are as they were.
LONG Rewrite(FileStore& store) {
    const std::string token = NewToken();
    std::string why;
    if (!kru::platform::WriteFileReplacing(store.path, HiveText(store.tree, token), &why)) {
        std::fprintf(stderr, "registry: %s\n", why.c_str());
        return ERROR_WRITE_FAULT;
    }
    store.exists = true;
    store.bad = false;
    store.appendable = true;
    store.token = token;
    store.log = LogState();
    store.unsynced = false;
    // A log left behind (this unlink failing, or a kill before it) holds
    // the old token and is never applied to the new hive.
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

// Appends the records to the hive's log, starting the log (its header line)
// when none for this hive is there, and cutting off a record a killed writer
// left half-written.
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

LONG AppendToLog(FileStore& store, const ChangeRecords& records) {
    LogState& log = store.log;
    // Never through a link, so a planted one cannot make a file elsewhere.
    const int fd = open(store.logPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return Unusable(store.logPath, std::strerror(errno), ERROR_WRITE_FAULT);
    struct stat info;  // filled by the call before any read
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return Unusable(store.logPath, "not a regular file", ERROR_WRITE_FAULT);
    }
    const bool start = log.applied == 0 || info.st_ino != log.inode || info.st_dev != log.device;
    const off_t offset = start ? 0 : log.applied;
    // The log's last key changes only once the records are written.
    const std::string* endKey = nullptr;
    // One buffer for every change's text (callers hold HiveMutex).
    static std::string text;
    text.clear();
    if (start) text = LogHeader(store.token);
    LogText(records, start ? NoKey() : log.key, endKey, text);
    const bool written = ftruncate(fd, offset) == 0 && WriteAllAt(fd, text, offset);
    if (!written) {
        // Whatever part of the record got there is cut off by the next writer.
        close(fd);
        return ERROR_WRITE_FAULT;
    }
    if (endKey != &log.key) log.key = *endKey;
    if (close(fd) != 0) return ERROR_WRITE_FAULT;
    log.device = info.st_dev;
    log.inode = info.st_ino;
    log.applied = offset + off_t(text.size());
    // A large change's text is not kept for the next ones.
    if (text.capacity() > kKeptTextCapacity) std::string().swap(text);
    log.seenSize = log.applied;
    log.foreign = false;
    if (!store.unsynced) store.unsyncedSince = std::chrono::steady_clock::now();
    store.unsynced = true;
    return ERROR_SUCCESS;
}

// Gives a hive that another program wrote a token line at its end, so that
// a log can be kept for it, without rewriting it.
LONG AddToken(FileStore& store) {
    const std::string token = NewToken();
    // Never through a link, so a planted one cannot send the write elsewhere.
    const int fd = open(store.path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const char* why = errno == ELOOP ? "it is a symbolic link; not followed" : std::strerror(errno);
        return Unusable(store.path, why, ERROR_WRITE_FAULT);
    }
    struct stat info {};
    const std::string line = "\n" + std::string(kTokenLine) + token + "\n";
    const bool written = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && WriteAllAt(fd, line, info.st_size) &&
                         fdatasync(fd) == 0 && fstat(fd, &info) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        store.loaded = false;  // whatever reached the file is read again
        return ERROR_WRITE_FAULT;
    }
    store.identity = kru::platform::IdentityOf(info);
    store.token = token;
    store.log = LogState();
    return ERROR_SUCCESS;
}

// Stores what a change did: in the log, or by writing the whole hive when
}  // namespace

// there is none yet.
LONG Store(FileStore& store, const ChangeRecords& records) {
    if (!store.exists) return Rewrite(store);
    if (store.token.empty()) {
        if (!store.appendable) return Rewrite(store);
        const LONG marked = AddToken(store);
        if (marked != ERROR_SUCCESS) return marked;
    }
    const LONG appended = AppendToLog(store, records);
    if (appended != ERROR_SUCCESS) return appended;
    if (uint64_t(store.log.applied) > store.identity.size) {
        // The change is stored in the log; if folding it into the hive fails,
        // the hive and the log stay as they are and the next change tries again.
        Rewrite(store);
    }
    return ERROR_SUCCESS;
}


}  // namespace kru::registry
