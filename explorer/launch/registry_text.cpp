/*
 * Turns registry trees into text and back through the Win32 registry calls, with the text format
 * itself handled by regtext. Export walks a tree recursively into one document and formats it at
 * the end. Import parses the whole text before touching the registry, so a syntax error changes
 * nothing, then applies the keys in order and stops at the first failure, leaving earlier changes
 * in place. Paths start with a full root name, which is split off before each registry call.
 */
#include "explorer/launch/registry_text.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "explorer/launch/whole_file.h"
#include "platform/reg_text.h"
#include "platform/winapi.h"

namespace kru::launch {

namespace {

// Splits "ROOT\\path" into the predefined key and the path below it.
bool SplitRoot(const std::string& rootAndPath, HKEY& root, std::string& path) {
    // Without a backslash the whole text is the root name and the path is empty, meaning the root
    // itself.
    const size_t slash = rootAndPath.find('\\');
    const std::string rootName = rootAndPath.substr(0, slash);
    path = slash == std::string::npos ? std::string() : rootAndPath.substr(slash + 1);
    if (kru::regtext::NamesEqual(rootName, "HKEY_LOCAL_MACHINE")) {
        root = HKEY_LOCAL_MACHINE;
    } else if (kru::regtext::NamesEqual(rootName, "HKEY_CURRENT_USER")) {
        root = HKEY_CURRENT_USER;
    } else {
        return false;
    }
    return true;
}

// The names of the key's subkeys; a Win32 error code when they cannot all
// be listed.
LONG SubkeyNames(HKEY key, std::vector<std::string>& names) {
    for (DWORD index = 0;; ++index) {
        char name[256];
        // The call overwrites size with the name's length, so it must be reset to the full buffer
        // on each round.
        DWORD size = sizeof name;
        const LONG status = RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS) return status;
        names.emplace_back(name, size);
    }
}

// Deletes the subkeys first, since RegDeleteKeyA refuses a key that still has some. A missing key
// counts as deleted. A failure on the way ends the work with part of the tree already gone.
LONG DeleteTree(HKEY root, const std::string& path) {
    UniqueHkey key;
    LONG status = RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, key.put());
    if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
    // All names are collected before the first deletion, because deleting during an enumeration by
    // index would shift the remaining keys and skip some.
    std::vector<std::string> names;
    status = SubkeyNames(key.get(), names);
    if (status != ERROR_SUCCESS) return status;
    for (const std::string& name : names) {
        status = DeleteTree(root, path + "\\" + name);
        if (status != ERROR_SUCCESS) return status;
    }
    return RegDeleteKeyA(root, path.c_str());
}

[[noreturn]] void Unreadable(const std::string& shownPath, LONG status) {
    throw std::runtime_error("cannot read the registry key " + shownPath + " (error " + std::to_string(status) + ")");
}

// Appends the key and then its subtree to the document, parents before children. path is what the
// registry calls need, shownPath the same key with its root name as written to the text. A key
// that does not exist adds nothing in either mode.
void ExportKey(HKEY root, const std::string& path, const std::string& shownPath, UnreadableKey mode,
               kru::regtext::Document& document) {
    // A key that is there and cannot be read: an error, or left out.
    const auto unreadable = [&](LONG status) {
        if (mode == UnreadableKey::kThrow) Unreadable(shownPath, status);
    };
    UniqueHkey key;
    const LONG opened = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put());
    if (opened == ERROR_FILE_NOT_FOUND) return;
    if (opened != ERROR_SUCCESS) return unreadable(opened);
    kru::regtext::Key entry;
    entry.path = shownPath;
    std::vector<char> name(16384);
    std::vector<BYTE> data(4096);
    for (DWORD index = 0;;) {
        DWORD nameSize = DWORD(name.size());
        DWORD dataSize = DWORD(data.size());
        DWORD type = 0;
        const LONG status =
            RegEnumValueA(key.get(), index, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
        // The index stays put, so the same value is read again. With a 4096-byte buffer, a value
        // of 10000 bytes gets max(8192, 10000) = 10000; doubling ensures growth whatever size was
        // reported.
        if (status == ERROR_MORE_DATA) {
            // The name buffer holds any name, so the data needs more room.
            data.resize(std::max<size_t>(data.size() * 2, dataSize));
            continue;
        }
        if (status != ERROR_SUCCESS) {
            // When the mode does not throw, the values read before the error are still exported.
            if (status != ERROR_NO_MORE_ITEMS) unreadable(status);
            break;
        }
        kru::regtext::Value value;
        value.name.assign(name.data(), nameSize);
        value.type = type;
        value.data.assign(data.begin(), data.begin() + dataSize);
        entry.values.push_back(std::move(value));
        ++index;
    }
    // Windows lists values in creation order, Wine sorted by name; sorted,
    // one registry gives one text on both.
    std::stable_sort(entry.values.begin(), entry.values.end(),
                     [](const kru::regtext::Value& a, const kru::regtext::Value& b) {
                         return kru::regtext::NameLess(a.name, b.name);
                     });
    document.keys.push_back(std::move(entry));
    std::vector<std::string> children;
    const LONG listed = SubkeyNames(key.get(), children);
    if (listed != ERROR_SUCCESS) unreadable(listed);
    std::sort(children.begin(), children.end(), kru::regtext::NameLess);
    for (const std::string& child : children) {
        // An empty path is the root itself, whose children must not start with a backslash.
        ExportKey(root, path.empty() ? child : path + "\\" + child, shownPath + "\\" + child, mode, document);
    }
}

}  // namespace

// The character after the prefix decides: for HKEY_CURRENT_USER\App, 21 characters long, index 21
// must be a backslash, so App\Sub is inside and Apple is not.
bool IsInSubtree(const std::string& path, const std::string& rootAndPath) {
    return path.size() >= rootAndPath.size() &&
           kru::regtext::NamesEqual(path.substr(0, rootAndPath.size()), rootAndPath) &&
           (path.size() == rootAndPath.size() || path[rootAndPath.size()] == '\\');
}

long DeleteRegistryTree(const std::string& rootAndPath) {
    HKEY root = nullptr;
    std::string path;
    // A bare root is refused, so a call can never empty a whole predefined key.
    if (!SplitRoot(rootAndPath, root, path) || path.empty()) return ERROR_INVALID_PARAMETER;
    return DeleteTree(root, path);
}

std::string ExportRegistry(const std::string& rootAndPath, UnreadableKey mode) {
    kru::regtext::Document document;
    HKEY root = nullptr;
    std::string path;
    // An unknown root is no error here: the result is the text of a document without keys.
    if (SplitRoot(rootAndPath, root, path)) ExportKey(root, path, rootAndPath, mode, document);
    return kru::regtext::Format(document);
}

bool ImportRegistryText(const std::string& text, std::string& error) {
    kru::regtext::Document document;
    if (!kru::regtext::Parse(text, document, error)) return false;
    for (const kru::regtext::Key& key : document.keys) {
        HKEY root = nullptr;
        std::string path;
        if (!SplitRoot(key.path, root, path)) {
            error = "unknown root in " + key.path;
            return false;
        }
        if (key.remove) {
            // A root itself cannot be removed; that is reported as access denied without any
            // registry call.
            const LONG status = path.empty() ? ERROR_ACCESS_DENIED : DeleteTree(root, path);
            if (status != ERROR_SUCCESS) {
                error = "cannot delete " + key.path + " (error " + std::to_string(status) + ")";
                return false;
            }
            continue;
        }
        UniqueHkey opened;
        // Opens the key if it exists and otherwise creates it with any missing parents, so the
        // text need not list parents first.
        LONG status = RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                      opened.put(), nullptr);
        if (status != ERROR_SUCCESS) {
            error = "cannot create " + key.path + " (error " + std::to_string(status) + ")";
            return false;
        }
        for (const kru::regtext::Value& value : key.values) {
            if (value.remove) {
                status = RegDeleteValueA(opened.get(), value.name.c_str());
                // A value that is already absent is as good as deleted, so the same text can be
                // imported again.
                if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
            } else {
                // Windows takes a zero byte just past a string's data into
                // the value; a guard byte keeps the data exactly as given.
                std::vector<BYTE> guarded(value.data.begin(), value.data.end());
                // The guard is not counted in the size passed below: two data bytes make a
                // three-byte buffer but are stored as two.
                guarded.push_back(0xFF);
                status = RegSetValueExA(opened.get(), value.name.c_str(), 0, value.type, guarded.data(),
                                        DWORD(value.data.size()));
            }
            if (status != ERROR_SUCCESS) {
                error = "cannot store value \"" + value.name + "\" of " + key.path + " (error " +
                        std::to_string(status) + ")";
                return false;
            }
        }
    }
    return true;
}

bool ImportRegistryFile(const std::string& path, std::string& error) {
    std::string text;
    try {
        text = ReadWholeFile(path);
    } catch (const std::runtime_error& failure) {
        error = failure.what();
        return false;
    }
    return ImportRegistryText(text, error);
}

}  // namespace kru::launch
