// The wide registry calls on Windows, carrying a document's names and
// string data as UTF-16.
#include <windows.h>

#include <stdexcept>
#include <vector>

#include "explorer/launch/registry_walker.h"
#include "explorer/launch/registry_wide.h"
#include "platform/winapi.h"

namespace kru::launch {

namespace {

using kru::regtext::Document;
using kru::regtext::Originals;

// The wide calls carry these types as UTF-16, so their data is converted; data of other types
// passes through byte for byte.
bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

std::wstring Wide(const std::u16string& units) { return std::wstring(units.begin(), units.end()); }
std::u16string Units(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// The text of a narrow name as the document had it: its original while it
// still narrows to the name, else the name widened.
template <class Id>
std::u16string OriginalUnits(const std::string& narrow, const std::map<Id, std::string>& originals, const Id& id) {
    const auto kept = originals.find(id);
    // An original that no longer narrows to the name belongs to an earlier spelling and is passed
    // over.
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
    // Widening the narrow form again shows the loss: if the result differs from units, the narrow
    // form alone could not restore them, and the UTF-8 text is kept under id.
    if (kru::regtext::UnitsFromNarrow(narrow) != units) originals[id] = kru::regtext::Utf8FromUnits(units);
    return narrow;
}

// The wide calls: names and string data carried as UTF-16, with the
// document's originals where the code page lacks a character.
struct WideCalls {
    using Char = wchar_t;

    static inline auto& Open = RegOpenKeyExW;
    static inline auto& EnumKey = RegEnumKeyExW;
    static inline auto& EnumValue = RegEnumValueW;
    static std::string Narrow(const std::wstring& text) { return kru::regtext::NarrowFromUnits(Units(text)); }
    static std::string ShownPath(const std::wstring& shown, Document& document) {
        const std::u16string units = Units(shown);
        return NarrowKeeping(units, document.originals.paths, kru::regtext::NarrowFromUnits(units));
    }
    static void ReadValue(const std::string& keyPath, const std::wstring& name, kru::regtext::Value& value,
                          Document& document) {
        value.name = Narrow(name);
        const Originals::ValueId id{keyPath, value.name};
        NarrowKeeping(Units(name), document.originals.names, id);
        if (!IsStringType(value.type)) return;
        const std::u16string units = kru::regtext::UnitsFromBytes(value.data.data(), value.data.size());
        const std::string narrow = kru::regtext::NarrowFromUnits(units);
        if (kru::regtext::UnitsFromNarrow(narrow) != units || value.data.size() % 2 != 0) {
            document.originals.data[id] = value.data;
        }
        value.data.assign(narrow.begin(), narrow.end());
    }

    static inline auto& Create = RegCreateKeyExW;
    static inline auto& DeleteKey = RegDeleteKeyW;
    static inline auto& DeleteValue = RegDeleteValueW;
    static inline auto& SetValue = RegSetValueExW;
    static std::wstring KeyPath(const kru::regtext::Key& key, const Document& document) {
        return Wide(OriginalUnits(key.path, document.originals.paths, key.path));
    }
    static std::wstring ValueName(const kru::regtext::Key& key, const kru::regtext::Value& value,
                                  const Document& document) {
        return Wide(OriginalUnits(value.name, document.originals.names, Originals::ValueId{key.path, value.name}));
    }
    // String types as UTF-16, their original while it still narrows to the
    // data.
    static std::vector<BYTE> StoredData(const kru::regtext::Key& key, const kru::regtext::Value& value,
                                        const Document& document) {
        if (!IsStringType(value.type)) return std::vector<BYTE>(value.data.begin(), value.data.end());
        const std::string narrow(value.data.begin(), value.data.end());
        const auto kept = document.originals.data.find(Originals::ValueId{key.path, value.name});
        if (kept != document.originals.data.end() && kru::regtext::NarrowFromUnits(kru::regtext::UnitsFromBytes(
                                                         kept->second.data(), kept->second.size())) == narrow) {
            return std::vector<BYTE>(kept->second.begin(), kept->second.end());
        }
        const std::vector<uint8_t> wide = kru::regtext::BytesFromUnits(kru::regtext::UnitsFromNarrow(narrow));
        return std::vector<BYTE>(wide.begin(), wide.end());
    }
};

using WideWalker = RegistryWalker<WideCalls>;

}  // namespace

bool StoreRegistryKeys(const Document& document, const std::string& rootAndPath, std::string& error) {
    return WideWalker::StoreKeys(
        document, [&](const std::string& path) { return IsInSubtree(path, rootAndPath); }, error);
}

long DeleteRegistryKeys(const std::string& rootAndPath) {
    return WideWalker::DeleteSubtree(Wide(kru::regtext::UnitsFromNarrow(rootAndPath)));
}

void ReadRegistryKeys(const std::string& rootAndPath, Document& document) {
    if (!WideWalker::ReadSubtree(Wide(kru::regtext::UnitsFromNarrow(rootAndPath)), UnreadableKey::kThrow, document)) {
        throw std::runtime_error("cannot read " + rootAndPath + ": unknown root");
    }
}

}  // namespace kru::launch
