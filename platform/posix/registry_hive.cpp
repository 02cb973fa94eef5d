#include "platform/posix/registry_hive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/environment.h"
#include "platform/file_replace.h"

namespace kru::registry {
namespace {

const char* const kRootNames[kRootCount] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

FileIdentity IdentityOf(const struct stat& info) {
    FileIdentity identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = info.st_mtim;
    identity.changed = info.st_ctim;
    return identity;
}

// The hive file as last seen. exists false: the file is absent and the tree
// is empty; bad: the file did not parse.
struct FileStore : HiveStore {
    bool loaded = false;
    std::string path;
    bool exists = false;
    bool bad = false;
    FileIdentity identity;
};

HiveStore& MemoryStore() {
    static HiveStore store;
    return store;
}

FileStore& TheFileStore() {
    static FileStore store;
    return store;
}

void ClearTree(HiveTree& tree) {
    for (int root = 0; root < kRootCount; ++root) {
        tree.roots[root].values.clear();
        tree.roots[root].children.clear();
        tree.roots[root].name = kRootNames[root];
    }
}

bool ReadWholeFile(int fd, std::string& bytes) {
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        bytes.append(buffer, size_t(got));
    }
}

// One line on standard error naming the file and what is wrong with it:
// the registry calls themselves can only return a code.
LONG Unusable(const std::string& path, const std::string& why, LONG status = ERROR_BADDB) {
    std::fprintf(stderr, "registry: %s: %s\n", path.c_str(), why.c_str());
    return status;
}

// Brings the file store up to date with the file at path.
LONG Refresh(FileStore& store, const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return ERROR_BADDB;
        if (store.loaded && store.path == path && !store.exists) return ERROR_SUCCESS;
        ClearTree(store.tree);
        ++store.generation;
        store.loaded = true;
        store.path = path;
        store.exists = false;
        store.bad = false;
        return ERROR_SUCCESS;
    }
    if (store.loaded && store.path == path && store.exists && store.identity == IdentityOf(info)) {
        return store.bad ? ERROR_BADDB : ERROR_SUCCESS;
    }
    ++store.generation;
    store.loaded = true;
    store.path = path;
    store.exists = true;
    store.identity = IdentityOf(info);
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
    const bool read = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ReadWholeFile(fd, bytes);
    close(fd);
    if (!read) {
        store.loaded = false;  // try again at the next call
        return Unusable(path, "cannot be read");
    }
    // The identity of the file actually read: a rename between stat and
    // open then shows as a change at the next call.
    store.identity = IdentityOf(opened);
    regtext::Document document;
    std::string error;
    HiveTree fresh;
    ClearTree(fresh);
    store.bad = !regtext::Parse(bytes, document, error) || !TreeFromDocument(document, fresh, error);
    if (store.bad) return Unusable(path, "does not parse: " + error);
    for (int root = 0; root < kRootCount; ++root) store.tree.roots[root] = std::move(fresh.roots[root]);
    return ERROR_SUCCESS;
}

// How long a change waits for another process's hold on the hive's lock:
// KRU_REGISTRY_LOCK_WAIT_MS, else 10 seconds.
std::chrono::milliseconds LockWait() {
    const std::optional<std::string> text = KruGetEnv("KRU_REGISTRY_LOCK_WAIT_MS");
    if (text && !text->empty()) {
        char* end = nullptr;
        const unsigned long wait = std::strtoul(text->c_str(), &end, 10);
        if (end != nullptr && *end == '\0') return std::chrono::milliseconds(wait);
    }
    return std::chrono::seconds(10);
}

class FileLock {
public:
    explicit FileLock(const std::string& hivePath) {
        const std::string lockPath = hivePath + ".lock";
        // Never through a link, so a planted one cannot make a file elsewhere.
        fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        struct stat info {};
        if (fd_ < 0 || fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            const char* why = fd_ >= 0 ? "not a regular file"
                              : errno == ELOOP ? "it is a symbolic link; not followed"
                                               : std::strerror(errno);
            status_ = Unusable(lockPath, why, ERROR_LOCK_FAILED);
            Close();
            return;
        }
        const std::chrono::milliseconds wait = LockWait();
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                status_ = Unusable(lockPath, std::strerror(errno), ERROR_LOCK_FAILED);
                Close();
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                status_ = Unusable(lockPath,
                                   "held by another process; gave up after " + std::to_string(wait.count()) + " ms",
                                   ERROR_LOCK_FAILED);
                Close();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~FileLock() { Close(); }  // closing releases the lock
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // ERROR_SUCCESS when the lock is held.
    LONG status() const { return status_; }

private:
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

    int fd_ = -1;
    LONG status_ = ERROR_SUCCESS;
};

// Writes the tree as a new file beside the hive and renames it over.
LONG Save(FileStore& store) {
    std::string why;
    if (!KruWriteFileReplacing(store.path, regtext::Format(DocumentFromTree(store.tree)), &why)) {
        std::fprintf(stderr, "registry: %s\n", why.c_str());
        return ERROR_WRITE_FAULT;
    }
    // The identity after the rename, under the lock no other writer holds:
    // the next call then does not parse the hive again.
    struct stat info {};
    store.exists = true;
    store.bad = false;
    if (stat(store.path.c_str(), &info) != 0) {
        store.loaded = false;  // read it again rather than trust a stale identity
        return ERROR_SUCCESS;
    }
    store.identity = IdentityOf(info);
    return ERROR_SUCCESS;
}

}  // namespace

HiveKey* HiveKey::FindChild(const std::string& childName) const {
    for (const auto& child : children) {
        if (regtext::NamesEqual(child->name, childName)) return child.get();
    }
    return nullptr;
}

long HiveKey::FindValue(const std::string& valueName) const {
    for (size_t i = 0; i < values.size(); ++i) {
        if (regtext::NamesEqual(values[i].name, valueName)) return long(i);
    }
    return -1;
}

const char* RootName(int root) { return kRootNames[root]; }

std::mutex& HiveMutex() {
    static std::mutex mutex;
    return mutex;
}

LONG AcquireForRead(HiveStore** store) {
    const std::optional<std::string> path = KruGetEnv("KRU_REGISTRY");
    if (!path || path->empty()) {
        HiveStore& memory = MemoryStore();
        if (memory.tree.roots[0].name.empty()) ClearTree(memory.tree);
        *store = &memory;
        return ERROR_SUCCESS;
    }
    FileStore& file = TheFileStore();
    const LONG status = Refresh(file, *path);
    if (status != ERROR_SUCCESS) return status;
    *store = &file;
    return ERROR_SUCCESS;
}

LONG ApplyChange(const std::function<LONG(HiveStore& store, bool& modified)>& change) {
    const std::optional<std::string> path = KruGetEnv("KRU_REGISTRY");
    if (!path || path->empty()) {
        HiveStore* memory = nullptr;
        AcquireForRead(&memory);
        bool modified = false;
        return change(*memory, modified);
    }
    FileLock lock(*path);
    if (lock.status() != ERROR_SUCCESS) return lock.status();
    FileStore& file = TheFileStore();
    LONG status = Refresh(file, *path);
    if (status != ERROR_SUCCESS) return status;
    bool modified = false;
    status = change(file, modified);
    if (!modified) return status;
    const LONG saved = Save(file);
    if (saved != ERROR_SUCCESS) {
        // The tree now holds a change the file lacks; read the file again
        // at the next call.
        file.loaded = false;
        return saved;
    }
    return status;
}

bool TreeFromDocument(const regtext::Document& document, HiveTree& tree, std::string& error) {
    for (const regtext::Key& key : document.keys) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            const size_t slash = key.path.find('\\', start);
            parts.push_back(key.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        int root = -1;
        for (int r = 0; r < kRootCount; ++r) {
            if (regtext::NamesEqual(parts[0], kRootNames[r])) root = r;
        }
        if (root < 0) {
            error = "unknown root " + parts[0];
            return false;
        }
        HiveKey* node = &tree.roots[root];
        HiveKey* parent = nullptr;
        for (size_t i = 1; i < parts.size() && node != nullptr; ++i) {
            HiveKey* child = node->FindChild(parts[i]);
            if (child == nullptr && !key.remove) {
                node->children.push_back(std::make_unique<HiveKey>());
                child = node->children.back().get();
                child->name = parts[i];
            }
            parent = node;
            node = child;
        }
        if (key.remove) {
            if (node != nullptr && parent != nullptr) {
                for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
                    if (it->get() == node) {
                        parent->children.erase(it);
                        break;
                    }
                }
            }
            continue;
        }
        for (const regtext::Value& value : key.values) {
            const long index = node->FindValue(value.name);
            if (value.remove) {
                if (index >= 0) node->values.erase(node->values.begin() + index);
            } else if (index >= 0) {
                node->values[size_t(index)].type = value.type;
                node->values[size_t(index)].data = value.data;
            } else {
                node->values.push_back(value);
            }
        }
    }
    return true;
}

namespace {
void AppendKeys(const HiveKey& key, const std::string& path, regtext::Document& document) {
    // Keys without values are written too, so an empty key survives.
    regtext::Key entry;
    entry.path = path;
    entry.values = key.values;
    document.keys.push_back(std::move(entry));
    for (const auto& child : key.children) AppendKeys(*child, path + "\\" + child->name, document);
}
}  // namespace

regtext::Document DocumentFromTree(const HiveTree& tree) {
    regtext::Document document;
    for (int root = 0; root < kRootCount; ++root) {
        const HiveKey& top = tree.roots[root];
        // The roots themselves hold values only when something wrote them.
        if (!top.values.empty()) {
            regtext::Key entry;
            entry.path = kRootNames[root];
            entry.values = top.values;
            document.keys.push_back(std::move(entry));
        }
        for (const auto& child : top.children) AppendKeys(*child, std::string(kRootNames[root]) + "\\" + child->name, document);
    }
    return document;
}

}  // namespace kru::registry
