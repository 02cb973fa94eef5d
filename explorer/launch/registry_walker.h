// The one walk of a registry subtree, for both widths of the registry
// calls: reading it into a registry-editor document, storing a document's
// keys into it and deleting it. Calls is the width: its Char (char for the
// narrow calls, wchar_t for the wide), the registry calls of that width and
// how a document's narrow names and data become that width's and back.
//
//   struct Calls {
//       using Char = ...;
//       // Reading: the calls RegOpenKeyEx, RegEnumKeyEx and RegEnumValue of
//       // the width, a name in the document's narrow form (for comparing
//       // and sorting), the path a key is shown with in the document, and
//       // a value read (its type and bytes as the call gave them) named and
//       // held as the document holds it.
//       static auto& Open; static auto& EnumKey; static auto& EnumValue;
//       static std::string Narrow(const Text& text);
//       static std::string ShownPath(const Text& shown, Document& document);
//       static void ReadValue(const std::string& keyPath, const Text& name, Value& value, Document& document);
//       // Writing: RegCreateKeyEx, RegDeleteKey, RegDeleteValue and
//       // RegSetValueEx of the width, and a key's path, a value's name and
//       // its bytes as that width stores them.
//       static auto& Create; static auto& DeleteKey; static auto& DeleteValue; static auto& SetValue;
//       static Text KeyPath(const Key& key, const Document& document);
//       static Text ValueName(const Key& key, const Value& value, const Document& document);
//       static std::vector<BYTE> StoredData(const Key& key, const Value& value, const Document& document);
//   };
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "explorer/launch/registry_text.h"
#include "platform/reg_text.h"
#include "platform/winapi.h"

namespace kru::launch {

// The predefined key a document's path may begin with (the table of roots
// both widths read), by its name; false for any other name.
bool PredefinedRoot(const std::string& name, HKEY& root);

// Throws the error of a key that is there and cannot be read whole.
[[noreturn]] void ThrowUnreadable(const std::string& shownPath, LONG status);

template <class Calls>
class RegistryWalker {
public:
    using Char = typename Calls::Char;
    using Text = std::basic_string<Char>;

    // Splits "ROOT\\path" into the predefined key and the path below it;
    // false for an unknown root.
    static bool SplitRoot(const Text& rootAndPath, HKEY& root, Text& path) {
        const size_t slash = rootAndPath.find(Char('\\'));
        path = slash == Text::npos ? Text() : rootAndPath.substr(slash + 1);
        return PredefinedRoot(Calls::Narrow(rootAndPath.substr(0, slash)), root);
    }

    // Deletes the key at path below root with all its subkeys; a missing key
    // is no failure. A Win32 error code.
    static LONG DeleteTree(HKEY root, const Text& path) {
        UniqueHkey key;
        LONG status = Calls::Open(root, path.c_str(), 0, KEY_ALL_ACCESS, key.put());
        if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS) return status;
        std::vector<Text> names;
        status = SubkeyNames(key.get(), names);
        if (status != ERROR_SUCCESS) return status;
        for (const Text& name : names) {
            status = DeleteTree(root, path + Char('\\') + name);
            if (status != ERROR_SUCCESS) return status;
        }
        return Calls::DeleteKey(root, path.c_str());
    }

    // The same for "ROOT\\path"; ERROR_INVALID_PARAMETER for an unknown root
    // or a root itself.
    static LONG DeleteSubtree(const Text& rootAndPath) {
        HKEY root = nullptr;
        Text path;
        if (!SplitRoot(rootAndPath, root, path) || path.empty()) return ERROR_INVALID_PARAMETER;
        return DeleteTree(root, path);
    }

    // Appends the subtree at rootAndPath to document, values and subkeys
    // sorted without regard to case. A missing key adds nothing; a key that
    // is there and cannot be read whole throws, or with kLeaveOut adds what
    // could be read of it. False for an unknown root.
    static bool ReadSubtree(const Text& rootAndPath, UnreadableKey mode, kru::regtext::Document& document) {
        HKEY root = nullptr;
        Text path;
        if (!SplitRoot(rootAndPath, root, path)) return false;
        ReadKey(root, path, rootAndPath, mode, document);
        return true;
    }

    // Stores the keys of document that pass keep, with their values as
    // given ("[-key]" and "name"=- entries delete). False with a message in
    // error when a call fails; what came before stays stored.
    template <class Keep>
    static bool StoreKeys(const kru::regtext::Document& document, const Keep& keep, std::string& error) {
        for (const kru::regtext::Key& key : document.keys) {
            if (keep(key.path) && !StoreKey(key, document, error)) return false;
        }
        return true;
    }

private:
    // The names of the key's subkeys; a Win32 error code when they cannot
    // all be listed (names holds those that could).
    static LONG SubkeyNames(HKEY key, std::vector<Text>& names) {
        for (DWORD index = 0;; ++index) {
            Char name[256];
            DWORD size = 256;
            const LONG status = Calls::EnumKey(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
            if (status != ERROR_SUCCESS) return status;
            names.emplace_back(name, size);
        }
    }

    static void ReadKey(HKEY root, const Text& path, const Text& shown, UnreadableKey mode,
                        kru::regtext::Document& document) {
        const std::string shownPath = Calls::ShownPath(shown, document);
        // A key that is there and cannot be read: an error, or left out.
        const auto unreadable = [&](LONG status) {
            if (mode == UnreadableKey::kThrow) ThrowUnreadable(shownPath, status);
        };
        UniqueHkey key;
        const LONG opened = Calls::Open(root, path.c_str(), 0, KEY_READ, key.put());
        if (opened == ERROR_FILE_NOT_FOUND) return;
        if (opened != ERROR_SUCCESS) return unreadable(opened);
        kru::regtext::Key entry;
        entry.path = shownPath;
        std::vector<Char> name(16384);
        std::vector<BYTE> data(4096);
        for (DWORD index = 0;;) {
            DWORD nameSize = DWORD(name.size());
            DWORD dataSize = DWORD(data.size());
            DWORD type = 0;
            const LONG status =
                Calls::EnumValue(key.get(), index, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
            if (status == ERROR_MORE_DATA) {
                // The name buffer holds any name, so the data needs more room.
                data.resize(std::max<size_t>(data.size() * 2, dataSize));
                continue;
            }
            if (status != ERROR_SUCCESS) {
                if (status != ERROR_NO_MORE_ITEMS) unreadable(status);
                break;
            }
            kru::regtext::Value value;
            value.type = type;
            value.data.assign(data.begin(), data.begin() + dataSize);
            Calls::ReadValue(entry.path, Text(name.data(), nameSize), value, document);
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
        std::vector<Text> children;
        const LONG listed = SubkeyNames(key.get(), children);
        if (listed != ERROR_SUCCESS) unreadable(listed);
        std::sort(children.begin(), children.end(), [](const Text& a, const Text& b) {
            return kru::regtext::NameLess(Calls::Narrow(a), Calls::Narrow(b));
        });
        for (const Text& child : children) {
            ReadKey(root, path.empty() ? child : path + Char('\\') + child, shown + Char('\\') + child, mode, document);
        }
    }

    static bool StoreKey(const kru::regtext::Key& key, const kru::regtext::Document& document, std::string& error) {
        HKEY root = nullptr;
        Text path;
        if (!SplitRoot(Calls::KeyPath(key, document), root, path)) {
            error = "unknown root in " + key.path;
            return false;
        }
        if (key.remove) {
            const LONG status = path.empty() ? ERROR_ACCESS_DENIED : DeleteTree(root, path);
            if (status != ERROR_SUCCESS) {
                error = "cannot delete " + key.path + " (error " + std::to_string(status) + ")";
                return false;
            }
            return true;
        }
        UniqueHkey opened;
        LONG status = Calls::Create(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                    opened.put(), nullptr);
        if (status != ERROR_SUCCESS) {
            error = "cannot create " + key.path + " (error " + std::to_string(status) + ")";
            return false;
        }
        for (const kru::regtext::Value& value : key.values) {
            const Text name = Calls::ValueName(key, value, document);
            if (value.remove) {
                status = Calls::DeleteValue(opened.get(), name.c_str());
                if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
            } else {
                // Windows takes a zero character just past a string's data
                // into the value; a guard of one character of 0xFF bytes
                // keeps the data exactly as given.
                std::vector<BYTE> data = Calls::StoredData(key, value, document);
                const DWORD size = DWORD(data.size());
                data.insert(data.end(), sizeof(Char), BYTE(0xFF));
                status = Calls::SetValue(opened.get(), name.c_str(), 0, value.type, data.data(), size);
            }
            if (status != ERROR_SUCCESS) {
                error = "cannot store value \"" + value.name + "\" of " + key.path + " (error " +
                        std::to_string(status) + ")";
                return false;
            }
        }
        return true;
    }
};

}  // namespace kru::launch
