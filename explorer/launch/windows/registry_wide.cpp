// The wide registry calls on Windows, carrying a document's names and
// string data as UTF-16.
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "explorer/launch/registry_wide.h"
#include "platform/winapi.h"

namespace kru::launch {

namespace {

using kru::regtext::Document;
using kru::regtext::Originals;

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

std::wstring Wide(const std::u16string& units) { return std::wstring(units.begin(), units.end()); }
std::u16string Units(const wchar_t* text, size_t size) { return std::u16string(text, text + size); }

// The text of a narrow name as the document had it: its original while it
// still narrows to the name, else the name widened.
template <class Id>
std::u16string OriginalUnits(const std::string& narrow, const std::map<Id, std::string>& originals, const Id& id) {
    const auto kept = originals.find(id);
    if (kept != originals.end() && kru::regtext::NarrowFromUtf8(kept->second) == narrow) {
        return kru::regtext::UnitsFromUtf8(kept->second);
    }
    return kru::regtext::UnitsFromNarrow(narrow);
}

// The narrow form of units, keeping them as an original when the code page
// cannot hold them.
template <class Id>
std::string NarrowKeeping(const std::u16string& units, std::map<Id, std::string>& originals, const Id& id) {
    const std::string narrow = kru::regtext::NarrowFromUnits(units);
    if (kru::regtext::UnitsFromNarrow(narrow) != units) originals[id] = kru::regtext::Utf8FromUnits(units);
    return narrow;
}

// Splits "ROOT\\path" (in units) into the predefined key and the path below.
bool SplitRoot(const std::u16string& rootAndPath, HKEY& root, std::wstring& path) {
    const size_t slash = rootAndPath.find(u'\\');
    const std::string rootName = kru::regtext::NarrowFromUnits(rootAndPath.substr(0, slash));
    path = slash == std::u16string::npos ? std::wstring() : Wide(rootAndPath.substr(slash + 1));
    if (kru::regtext::NamesEqual(rootName, "HKEY_LOCAL_MACHINE")) {
        root = HKEY_LOCAL_MACHINE;
    } else if (kru::regtext::NamesEqual(rootName, "HKEY_CURRENT_USER")) {
        root = HKEY_CURRENT_USER;
    } else {
        return false;
    }
    return true;
}

LONG DeleteTreeWide(HKEY root, const std::wstring& path) {
    UniqueHkey key;
    LONG status = RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS, key.put());
    if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
    for (;;) {
        wchar_t name[256];
        DWORD size = 256;
        status = RegEnumKeyExW(key.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) return status;
        status = DeleteTreeWide(root, path + L"\\" + std::wstring(name, size));
        if (status != ERROR_SUCCESS) return status;
    }
    return RegDeleteKeyW(root, path.c_str());
}

// The bytes a value is stored with: string types as UTF-16, their original
// while it still narrows to the data.
std::vector<BYTE> StoredData(const kru::regtext::Value& value, const std::string& keyPath, const Originals& originals) {
    if (!IsStringType(value.type)) return std::vector<BYTE>(value.data.begin(), value.data.end());
    const std::string narrow(value.data.begin(), value.data.end());
    const auto kept = originals.data.find(Originals::ValueId{keyPath, value.name});
    if (kept != originals.data.end() && kru::regtext::NarrowFromUnits(kru::regtext::UnitsFromBytes(
                                            kept->second.data(), kept->second.size())) == narrow) {
        return std::vector<BYTE>(kept->second.begin(), kept->second.end());
    }
    const std::vector<uint8_t> wide = kru::regtext::BytesFromUnits(kru::regtext::UnitsFromNarrow(narrow));
    return std::vector<BYTE>(wide.begin(), wide.end());
}

[[noreturn]] void Unreadable(const std::string& shownPath, LONG status) {
    throw std::runtime_error("cannot read the registry key " + shownPath + " (error " + std::to_string(status) + ")");
}

void ReadKey(HKEY root, const std::wstring& path, const std::u16string& shownUnits, Document& document) {
    UniqueHkey key;
    const std::string shownPath =
        NarrowKeeping(shownUnits, document.originals.paths, kru::regtext::NarrowFromUnits(shownUnits));
    const LONG opened = RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put());
    if (opened == ERROR_FILE_NOT_FOUND) return;
    if (opened != ERROR_SUCCESS) Unreadable(shownPath, opened);
    kru::regtext::Key entry;
    entry.path = shownPath;
    std::vector<wchar_t> name(16384);
    std::vector<BYTE> data(4096);
    for (DWORD index = 0;;) {
        DWORD nameSize = DWORD(name.size());
        DWORD dataSize = DWORD(data.size());
        DWORD type = 0;
        const LONG status =
            RegEnumValueW(key.get(), index, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
        if (status == ERROR_MORE_DATA) {
            // The name buffer holds any name, so the data needs more room.
            data.resize(std::max<size_t>(data.size() * 2, dataSize));
            continue;
        }
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) Unreadable(shownPath, status);
        kru::regtext::Value value;
        value.name = kru::regtext::NarrowFromUnits(Units(name.data(), nameSize));
        const Originals::ValueId id{entry.path, value.name};
        NarrowKeeping(Units(name.data(), nameSize), document.originals.names, id);
        value.type = type;
        if (IsStringType(type)) {
            const std::u16string units = kru::regtext::UnitsFromBytes(data.data(), dataSize);
            const std::string narrow = kru::regtext::NarrowFromUnits(units);
            value.data.assign(narrow.begin(), narrow.end());
            if (kru::regtext::UnitsFromNarrow(narrow) != units || dataSize % 2 != 0) {
                document.originals.data[id] = std::vector<uint8_t>(data.begin(), data.begin() + dataSize);
            }
        } else {
            value.data.assign(data.begin(), data.begin() + dataSize);
        }
        entry.values.push_back(std::move(value));
        ++index;
    }
    std::stable_sort(entry.values.begin(), entry.values.end(),
                     [](const kru::regtext::Value& a, const kru::regtext::Value& b) {
                         return kru::regtext::NameLess(a.name, b.name);
                     });
    document.keys.push_back(std::move(entry));
    std::vector<std::u16string> children;
    for (DWORD index = 0;; ++index) {
        wchar_t child[256];
        DWORD size = 256;
        const LONG status = RegEnumKeyExW(key.get(), index, child, &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS) Unreadable(shownPath, status);
        children.push_back(Units(child, size));
    }
    std::sort(children.begin(), children.end(), [](const std::u16string& a, const std::u16string& b) {
        return kru::regtext::NameLess(kru::regtext::NarrowFromUnits(a), kru::regtext::NarrowFromUnits(b));
    });
    for (const std::u16string& child : children) {
        ReadKey(root, path.empty() ? Wide(child) : path + L"\\" + Wide(child), shownUnits + u"\\" + child, document);
    }
}

}  // namespace

bool StoreRegistryKeys(const Document& document, const std::string& rootAndPath, std::string& error) {
    for (const kru::regtext::Key& key : document.keys) {
        if (!IsInSubtree(key.path, rootAndPath)) continue;
        HKEY root = nullptr;
        std::wstring path;
        if (!SplitRoot(OriginalUnits(key.path, document.originals.paths, key.path), root, path) || path.empty()) {
            error = "cannot store " + key.path + ": not below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER";
            return false;
        }
        if (key.remove) {
            const LONG status = DeleteTreeWide(root, path);
            if (status != ERROR_SUCCESS) {
                error = "cannot delete " + key.path + " (error " + std::to_string(status) + ")";
                return false;
            }
            continue;
        }
        UniqueHkey opened;
        LONG status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                      opened.put(), nullptr);
        if (status != ERROR_SUCCESS) {
            error = "cannot create " + key.path + " (error " + std::to_string(status) + ")";
            return false;
        }
        for (const kru::regtext::Value& value : key.values) {
            const std::wstring name =
                Wide(OriginalUnits(value.name, document.originals.names, Originals::ValueId{key.path, value.name}));
            if (value.remove) {
                status = RegDeleteValueW(opened.get(), name.c_str());
                if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
            } else {
                // A guard past the data, as for the narrow calls: a string
                // without its terminator is stored as given.
                std::vector<BYTE> data = StoredData(value, key.path, document.originals);
                const DWORD size = DWORD(data.size());
                data.push_back(0xFF);
                data.push_back(0xFF);
                status = RegSetValueExW(opened.get(), name.c_str(), 0, value.type, data.data(), size);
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

long DeleteRegistryKeys(const std::string& rootAndPath) {
    HKEY root = nullptr;
    std::wstring path;
    if (!SplitRoot(kru::regtext::UnitsFromNarrow(rootAndPath), root, path) || path.empty())
        return ERROR_INVALID_PARAMETER;
    return DeleteTreeWide(root, path);
}

void ReadRegistryKeys(const std::string& rootAndPath, Document& document) {
    HKEY root = nullptr;
    std::wstring path;
    const std::u16string shown = kru::regtext::UnitsFromNarrow(rootAndPath);
    if (!SplitRoot(shown, root, path)) throw std::runtime_error("cannot read " + rootAndPath + ": unknown root");
    ReadKey(root, path, shown, document);
}

}  // namespace kru::launch
