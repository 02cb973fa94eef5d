// The registry calls over the hive (registry_hive.h). A handle names its key
// by path, so it stays meaningful when the tree is read again from the file;
// it caches the node while the store's generation is unchanged.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "platform/posix/kernel.h"
#include "platform/posix/registry_faults.h"
#include "platform/posix/registry_hive.h"

using kru::registry::ChangeRecords;
using kru::registry::HiveKey;
using kru::registry::HiveStore;
using kru::registry::HiveValues;

struct KruRegistryKey {
    int root = 0;
    // Each name as stored in the tree; never null. Shared by the handles of
    // one key that one open made, so a handle copies no names.
    std::shared_ptr<const std::vector<std::string>> path;
    REGSAM access = 0;
    HiveStore* cachedStore = nullptr;
    uint64_t cachedGeneration = 0;
    HiveKey* cachedNode = nullptr;
};

namespace {

std::unordered_set<KruRegistryKey*>& OpenHandles() {
    static std::unordered_set<KruRegistryKey*> handles;
    return handles;
}

// What a call was given as its key: a root or an open handle.
struct KeyRef {
    int root = 0;
    const std::vector<std::string>* path = nullptr;  // null: the root itself
    REGSAM access = 0;
    KruRegistryKey* handle = nullptr;
    // HKEY_CLASSES_ROOT: the view of HKEY_LOCAL_MACHINE\SOFTWARE\Classes
    // (path), there whether that key is or not.
    bool classes = false;
};

const std::vector<std::string>& ClassesPath() {
    static const std::vector<std::string> path = {"SOFTWARE", "Classes"};
    return path;
}

// The root a predefined key names, or -1. Of such a key only the low 32
// bits count, as 64-bit Windows reads them (a handle of this registry never
// has those bits, being an aligned address).
int PredefinedRoot(HKEY key) {
    const uint32_t low = uint32_t(reinterpret_cast<uintptr_t>(key));
    if (low == uint32_t(reinterpret_cast<uintptr_t>(HKEY_LOCAL_MACHINE))) return kru::registry::kLocalMachine;
    if (low == uint32_t(reinterpret_cast<uintptr_t>(HKEY_CURRENT_USER))) return kru::registry::kCurrentUser;
    return -1;
}

LONG LookUpHandle(HKEY key, KeyRef& ref) {
    if (key != nullptr && OpenHandles().count(key) == 0 &&
        uint32_t(reinterpret_cast<uintptr_t>(key)) == uint32_t(reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT))) {
        ref.root = kru::registry::kLocalMachine;
        ref.path = &ClassesPath();
        ref.access = KEY_ALL_ACCESS;
        ref.classes = true;
        return ERROR_SUCCESS;
    }
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER ||
        (key != nullptr && OpenHandles().count(key) == 0 && PredefinedRoot(key) >= 0)) {
        ref.root = PredefinedRoot(key);
        ref.access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    if (key == nullptr || OpenHandles().count(key) == 0) return ERROR_INVALID_HANDLE;
    ref.root = key->root;
    ref.path = key->path.get();
    ref.access = key->access;
    ref.handle = key;
    return ERROR_SUCCESS;
}

// The node a reference names in store; null when the key is gone.
HiveKey* Resolve(const KeyRef& ref, HiveStore& store) {
    KruRegistryKey* handle = ref.handle;
    if (handle != nullptr && handle->cachedStore == &store && handle->cachedGeneration == store.generation) {
        return handle->cachedNode;
    }
    HiveKey* node = &store.tree.roots[ref.root];
    if (ref.path != nullptr) {
        for (const std::string& name : *ref.path) {
            node = node->FindChild(name);
            if (node == nullptr) break;
        }
    }
    if (handle != nullptr) {
        handle->cachedStore = &store;
        handle->cachedGeneration = store.generation;
        handle->cachedNode = node;
    }
    return node;
}

// Splits "a\b\c" into its names. Trailing backslashes are allowed (one or
// more), as the registry allows them; a leading one or an empty name
// between two is not.
LONG SplitPath(const char* subKey, std::vector<std::string>& names) {
    names.clear();
    if (subKey == nullptr || *subKey == '\0') return ERROR_SUCCESS;
    names.reserve(8);
    for (const char* start = subKey;;) {
        const char* end = std::strchr(start, '\\');
        if (end == nullptr) {
            if (*start != '\0') names.emplace_back(start);
            return ERROR_SUCCESS;
        }
        if (end == start) {
            if (start != subKey && end[std::strspn(end, "\\")] == '\0') return ERROR_SUCCESS;
            return ERROR_BAD_PATHNAME;
        }
        names.emplace_back(start, size_t(end - start));
        start = end + 1;
    }
}

HKEY NewHandle(int root, std::shared_ptr<const std::vector<std::string>> path, REGSAM access) {
    // Owned until the set holds it: a failed insert must not lose the key.
    auto handle = std::make_unique<KruRegistryKey>();
    handle->root = root;
    handle->path = std::move(path);
    // MAXIMUM_ALLOWED asks for every right the key's security grants; the
    // hive has no security, so that is every right.
    handle->access = (access & MAXIMUM_ALLOWED) != 0 ? (access & ~REGSAM(MAXIMUM_ALLOWED)) | KEY_ALL_ACCESS : access;
    OpenHandles().insert(handle.get());
    return handle.release();
}

std::string ValueName(LPCSTR name) { return name == nullptr ? std::string() : std::string(name); }

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Copies a value's data under the buffer rules of the query and
// enumeration calls. A string that lacks its zero byte gets one after the
// data when the buffer has room, which the reported size does not count.
LONG CopyData(const kru::regtext::Value& value, LPBYTE data, LPDWORD dataSize) {
    const DWORD size = DWORD(value.data.size());
    if (data != nullptr) {
        if (*dataSize < size) {
            *dataSize = size;
            return ERROR_MORE_DATA;
        }
        if (size != 0) std::memcpy(data, value.data.data(), size);
        if (IsStringType(value.type) && size != 0 && size < *dataSize && value.data.back() != 0) data[size] = 0;
    }
    if (dataSize != nullptr) *dataSize = size;
    return ERROR_SUCCESS;
}

const std::vector<std::string>& NoNames() {
    static const std::vector<std::string> none;
    return none;
}

// What the last successful open found: opening the same subkey again while
// the tree is unchanged takes its node and shares its names.
struct OpenedKey {
    HiveStore* store = nullptr;
    uint64_t generation = 0;
    int root = 0;
    std::vector<std::string> base;  // the names of the key it was opened from
    std::string subKey;
    HiveKey* node = nullptr;
    std::shared_ptr<const std::vector<std::string>> path;
};

OpenedKey& LastOpened() {
    static OpenedKey last;
    return last;
}

// The full path of the key a reference names. The last one made is kept
// with the names it was made from (held, so that they cannot be freed and
// their address reused): a run of changes through handles that share their
// names builds it once.
const std::string& HandlePath(const KeyRef& ref) {
    static std::shared_ptr<const std::vector<std::string>> lastNames;
    static int lastRoot = -1;
    static std::string lastPath;
    if (ref.handle != nullptr && ref.handle->path == lastNames && ref.root == lastRoot) return lastPath;
    lastPath = kru::registry::KeyPath(ref.root, ref.path != nullptr ? *ref.path : NoNames());
    lastRoot = ref.root;
    lastNames = ref.handle != nullptr ? ref.handle->path : nullptr;
    return lastPath;
}

// The common start of the value calls: the handle, the access the call
// needs, and the key's node in the current tree.
LONG BeginValueCall(HKEY key, REGSAM needed, KeyRef& ref) {
    const LONG status = LookUpHandle(key, ref);
    if (status != ERROR_SUCCESS) return status;
    return (ref.access & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The common start of the key calls: the handle and the subkey's names.
LONG BeginKeyCall(HKEY key, LPCSTR subKey, KeyRef& ref, std::vector<std::string>& names) {
    const LONG status = LookUpHandle(key, ref);
    if (status != ERROR_SUCCESS) return status;
    return SplitPath(subKey, names);
}

const HiveKey* ReadNode(const KeyRef& ref, LONG& status) {
    HiveStore* store = nullptr;
    status = kru::registry::AcquireForRead(&store);
    if (status != ERROR_SUCCESS) return nullptr;
    const HiveKey* node = Resolve(ref, *store);
    // The classes root is there, empty, while its key is not.
    static const HiveKey kNoClasses;
    if (node == nullptr && ref.classes) return &kNoClasses;
    if (node == nullptr) status = ERROR_KEY_DELETED;
    return node;
}

// Runs edit on the values of the key under the hive's write path, once a
// failure injected for the call named call has been looked for. edit
// returns a Win32 code and, when it changed the values, fills in record
// (its name is set already) as the value set or removed.
template <class Edit>
LONG ChangeValue(const char* call, HKEY key, LPCSTR valueName, Edit edit) {
    std::lock_guard<std::mutex> guard(kru::registry::HiveMutex());
    if (const LONG injected = kru::registry::InjectedFailure(call)) return injected;
    KeyRef ref;
    const LONG status = BeginValueCall(key, KEY_SET_VALUE, ref);
    if (status != ERROR_SUCCESS) return status;
    return kru::registry::ApplyChange([&](HiveStore& store, ChangeRecords& records) -> LONG {
        HiveKey* node = Resolve(ref, store);
        if (node == nullptr) return ERROR_KEY_DELETED;
        kru::regtext::Value record;
        record.name = ValueName(valueName);
        bool changed = false;
        const LONG result = edit(node->values, record, changed);
        if (changed) {
            kru::regtext::Key& entry = kru::registry::AddRecord(records);
            entry.path = HandlePath(ref);
            entry.values.push_back(std::move(record));
        }
        return result;
    });
}

}  // namespace

extern "C" {

KRUWIN_API LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(kru::registry::HiveMutex());
    KeyRef ref;
    // A handle that is none leaves *result as it was, as Windows leaves it.
    LONG status = LookUpHandle(key, ref);
    if (status != ERROR_SUCCESS) return status;
    *result = nullptr;
    if (const LONG injected = kru::registry::InjectedFailure("RegOpenKeyExA")) return injected;
    // No subkey of a root: the root's own handle, as Windows gives it.
    if (ref.handle == nullptr && (subKey == nullptr || *subKey == '\0')) {
        *result = key;
        return ERROR_SUCCESS;
    }
    // Below the classes root a path may begin with a backslash.
    if (ref.classes) {
        while (*subKey == '\\') ++subKey;
    }
    OpenedKey& last = LastOpened();
    const std::vector<std::string>& base = ref.path != nullptr ? *ref.path : NoNames();
    const char* const text = subKey != nullptr ? subKey : "";
    // The same subkey of the same key as the last open: its names were
    // valid then and are now.
    const bool same = last.path != nullptr && last.root == ref.root && last.subKey == text && last.base == base;
    std::vector<std::string> names;
    if (!same) {
        status = SplitPath(subKey, names);
        if (status != ERROR_SUCCESS) return status;
    }
    HiveStore* store = nullptr;
    status = kru::registry::AcquireForRead(&store);
    if (status != ERROR_SUCCESS) return status;
    HiveKey* node = nullptr;
    if (same && last.store == store && last.generation == store->generation) {
        // The key the last open found, still in the tree as it was.
        node = last.node;
    } else {
        if (same) SplitPath(subKey, names);
        node = Resolve(ref, *store);
        if (node == nullptr) return ref.classes ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        std::vector<std::string> path = base;
        path.reserve(path.size() + names.size());
        for (const std::string& name : names) {
            node = node->FindChild(name);
            if (node == nullptr) return ERROR_FILE_NOT_FOUND;
            path.push_back(node->name);
        }
        last.store = store;
        last.generation = store->generation;
        last.root = ref.root;
        last.subKey = text;
        last.base = base;
        last.node = node;
        last.path = std::make_shared<const std::vector<std::string>>(std::move(path));
    }
    *result = NewHandle(ref.root, last.path, access);
    // The node just found is the handle's until the tree changes.
    (*result)->cachedStore = store;
    (*result)->cachedGeneration = store->generation;
    (*result)->cachedNode = node;
    return ERROR_SUCCESS;
}

KRUWIN_API LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, void*, PHKEY result,
                                LPDWORD disposition) {
    if (result == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(kru::registry::HiveMutex());
    *result = nullptr;
    if (const LONG injected = kru::registry::InjectedFailure("RegCreateKeyExA")) return injected;
    KeyRef ref;
    std::vector<std::string> names;
    LONG status = BeginKeyCall(key, subKey, ref, names);
    if (status != ERROR_SUCCESS) return status;

    std::vector<std::string> path = ref.path != nullptr ? *ref.path : std::vector<std::string>();
    bool created = false;
    // Below the classes root its key is made first when it is not there.
    if (ref.classes) {
        names.insert(names.begin(), ClassesPath().begin(), ClassesPath().end());
        path.clear();
        ref.path = nullptr;
    }
    status = kru::registry::ApplyChange([&](HiveStore& store, ChangeRecords& records) -> LONG {
        HiveKey* node = Resolve(ref, store);
        if (node == nullptr) return ERROR_KEY_DELETED;
        for (const std::string& name : names) {
            HiveKey* child = node->FindChild(name);
            if (child == nullptr) {
                // The rights of the handle the path starts from are not asked
                // (the key's security would be, and the hive has none), as
                // with opening a key.
                child = node->AddChild(name);
                created = true;
            }
            path.push_back(child->name);
            node = child;
        }
        // One record creates the key with every parent it lacked.
        if (created) {
            records.emplace_back();
            records.back().path = kru::registry::KeyPath(ref.root, path);
        }
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
    *result = NewHandle(ref.root, std::make_shared<const std::vector<std::string>>(std::move(path)), access);
    if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

KRUWIN_API LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                 LPDWORD dataSize) {
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(kru::registry::HiveMutex());
    if (const LONG injected = kru::registry::InjectedFailure("RegQueryValueExA")) return injected;
    KeyRef ref;
    LONG status = BeginValueCall(key, KEY_QUERY_VALUE, ref);
    if (status != ERROR_SUCCESS) return status;
    const HiveKey* node = ReadNode(ref, status);
    if (node == nullptr) return status;
    // The name looked up is built in a buffer kept between calls (under the
    // mutex), so a query allocates nothing.
    static std::string name;
    name.assign(valueName != nullptr ? valueName : "");
    const kru::regtext::Value* value = node->values.Find(name);
    if (value == nullptr) {
        // Windows clears the size of a size-only query for a missing value.
        if (data == nullptr && dataSize != nullptr) *dataSize = 0;
        return ERROR_FILE_NOT_FOUND;
    }
    if (type != nullptr) *type = value->type;
    return CopyData(*value, data, dataSize);
}

KRUWIN_API LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
    if (data == nullptr && dataSize != 0) return ERROR_NOACCESS;
    // A string whose size leaves out its terminator is stored with it, as
    // Windows stores it: when the byte just past the data is zero, it is
    // counted in (Windows reads that byte too).
    if (IsStringType(type) && dataSize != 0 && data[dataSize - 1] != 0 && data[dataSize] == 0) ++dataSize;
    const auto edit = [&](HiveValues& values, kru::regtext::Value& record, bool& changed) {
        record.type = type;
        record.data.assign(data, data + dataSize);
        changed = values.Set(record.name, type, record.data);
        return ERROR_SUCCESS;
    };
    return ChangeValue("RegSetValueExA", key, valueName, edit);
}

KRUWIN_API LONG RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD reserved,
                              LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (valueName == nullptr || valueNameSize == nullptr || reserved != nullptr ||
        (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> guard(kru::registry::HiveMutex());
    if (const LONG injected = kru::registry::InjectedFailure("RegEnumValueA")) return injected;
    KeyRef ref;
    LONG status = BeginValueCall(key, KEY_QUERY_VALUE, ref);
    if (status != ERROR_SUCCESS) return status;
    const HiveKey* node = ReadNode(ref, status);
    if (node == nullptr) return status;
    if (index >= node->values.size()) return ERROR_NO_MORE_ITEMS;
    const kru::regtext::Value& value = node->values.at(index);
    // The name needs room for its terminator; neither buffer is written
    // unless both fit, but the type and the data's size are told either way.
    const bool nameFits = value.name.size() < *valueNameSize;
    const bool dataFits = data == nullptr || *dataSize >= value.data.size();
    if (!nameFits || !dataFits) {
        if (type != nullptr) *type = value.type;
        // Data that fits is copied even when the name does not, as Windows
        // copies it; the name buffer is left alone.
        if (dataFits && data != nullptr) {
            (void)CopyData(value, data, dataSize);  // it fits: copied, the size told
            return ERROR_MORE_DATA;
        }
        if (dataSize != nullptr) *dataSize = DWORD(value.data.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(valueName, value.name.c_str(), value.name.size() + 1);
    *valueNameSize = DWORD(value.name.size());
    if (type != nullptr) *type = value.type;
    return CopyData(value, data, dataSize);
}

KRUWIN_API LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR className,
                              LPDWORD classSize, PFILETIME lastWriteTime) {
    if (name == nullptr || nameSize == nullptr || reserved != nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(kru::registry::HiveMutex());
    if (const LONG injected = kru::registry::InjectedFailure("RegEnumKeyExA")) return injected;
    KeyRef ref;
    LONG status = BeginValueCall(key, KEY_ENUMERATE_SUB_KEYS, ref);
    if (status != ERROR_SUCCESS) return status;
    const HiveKey* node = ReadNode(ref, status);
    if (node == nullptr) return status;
    if (index >= node->children().size()) return ERROR_NO_MORE_ITEMS;
    // The registry lists subkeys sorted by name, not in creation order.
    std::vector<const std::string*> names;
    names.reserve(node->children().size());
    for (const auto& child : node->children()) names.push_back(&child->name);
    std::sort(names.begin(), names.end(),
              [](const std::string* a, const std::string* b) { return kru::regtext::NameLess(*a, *b); });
    const std::string& found = *names[index];
    if (found.size() >= *nameSize) return ERROR_MORE_DATA;
    std::memcpy(name, found.c_str(), found.size() + 1);
    *nameSize = DWORD(found.size());
    if (className != nullptr && classSize != nullptr && *classSize > 0) className[0] = '\0';
    if (classSize != nullptr) *classSize = 0;
    if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

KRUWIN_API LONG RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                                 LPDWORD longestSubKey, LPDWORD longestClass, LPDWORD values, LPDWORD longestValueName,
                                 LPDWORD longestValueData, LPDWORD securitySize, PFILETIME lastWriteTime) {
    if (reserved != nullptr || (className != nullptr && classSize == nullptr)) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(kru::registry::HiveMutex());
    if (const LONG injected = kru::registry::InjectedFailure("RegQueryInfoKeyA")) return injected;
    KeyRef ref;
    LONG status = BeginValueCall(key, KEY_QUERY_VALUE, ref);
    if (status != ERROR_SUCCESS) return status;
    const HiveKey* node = ReadNode(ref, status);
    if (node == nullptr) return status;
    size_t subKeyName = 0;
    for (const auto& child : node->children()) subKeyName = std::max(subKeyName, child->name.size());
    size_t valueName = 0;
    size_t valueData = 0;
    for (size_t index = 0; index < node->values.size(); ++index) {
        const kru::regtext::Value& value = node->values.at(index);
        valueName = std::max(valueName, value.name.size());
        valueData = std::max(valueData, value.data.size());
    }
    if (className != nullptr && *classSize > 0) className[0] = '\0';
    if (classSize != nullptr) *classSize = 0;
    if (subKeys != nullptr) *subKeys = DWORD(node->children().size());
    if (longestSubKey != nullptr) *longestSubKey = DWORD(subKeyName);
    if (longestClass != nullptr) *longestClass = 0;
    if (values != nullptr) *values = DWORD(node->values.size());
    if (longestValueName != nullptr) *longestValueName = DWORD(valueName);
    if (longestValueData != nullptr) *longestValueData = DWORD(valueData);
    if (securitySize != nullptr) *securitySize = 0;
    if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

KRUWIN_API LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
    const auto edit = [](HiveValues& values, kru::regtext::Value& record, bool& changed) {
        if (!values.Erase(record.name)) return ERROR_FILE_NOT_FOUND;
        record.remove = true;
        changed = true;
        return ERROR_SUCCESS;
    };
    return ChangeValue("RegDeleteValueA", key, valueName, edit);
}

KRUWIN_API LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(kru::registry::HiveMutex());
    if (const LONG injected = kru::registry::InjectedFailure("RegDeleteKeyA")) return injected;
    KeyRef ref;
    std::vector<std::string> names;
    LONG status = BeginKeyCall(key, subKey, ref, names);
    if (status != ERROR_SUCCESS) return status;
    // Without a subkey the handle's own key goes, whatever rights the handle
    // was opened with; a root itself never goes.
    if (names.empty() && ref.handle == nullptr) return ERROR_ACCESS_DENIED;
    return kru::registry::ApplyChange([&](HiveStore& store, ChangeRecords& records) -> LONG {
        HiveKey* parent = Resolve(ref, store);
        if (parent == nullptr) return ERROR_KEY_DELETED;
        HiveKey* target = parent;
        std::vector<std::string> path = ref.path != nullptr ? *ref.path : std::vector<std::string>();
        if (names.empty()) {
            // The handle's own key: find its parent from the root.
            parent = &store.tree.roots[ref.root];
            for (size_t i = 0; i + 1 < ref.path->size(); ++i) parent = parent->FindChild((*ref.path)[i]);
        } else {
            for (size_t i = 0; i < names.size(); ++i) {
                HiveKey* child = target->FindChild(names[i]);
                if (child == nullptr) return ERROR_FILE_NOT_FOUND;
                path.push_back(child->name);
                parent = target;
                target = child;
            }
        }
        // A key that still has subkeys is refused, as the registry refuses it.
        if (!target->children().empty()) return ERROR_ACCESS_DENIED;
        parent->RemoveChild(target);
        ++store.generation;
        records.emplace_back();
        records.back().path = kru::registry::KeyPath(ref.root, path);
        records.back().remove = true;
        return ERROR_SUCCESS;
    });
}

KRUWIN_API LONG RegCloseKey(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(kru::registry::HiveMutex());
    KeyRef ref;
    if (key != nullptr && OpenHandles().count(key) == 0 && LookUpHandle(key, ref) == ERROR_SUCCESS)
        return ERROR_SUCCESS;  // a predefined key: nothing to close
    if (key == nullptr || OpenHandles().erase(key) == 0) return ERROR_INVALID_HANDLE;
    delete key;
    // Closing a key is where this process's changes reach the disk.
    return kru::registry::SyncChanges();
}

}  // extern "C"
