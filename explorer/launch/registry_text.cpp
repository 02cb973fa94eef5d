#include "explorer/launch/registry_text.h"

#include <stdexcept>
#include <vector>

#include "explorer/launch/registry_walker.h"
#include "explorer/launch/whole_file.h"
#include "platform/reg_text.h"
#include "platform/winapi.h"

namespace kru::launch {

namespace {

using kru::regtext::Document;

// The narrow calls: names and data are the document's bytes as they are.
struct NarrowCalls {
    using Char = char;

    static inline auto& Open = RegOpenKeyExA;
    static inline auto& EnumKey = RegEnumKeyExA;
    static inline auto& EnumValue = RegEnumValueA;
    static const std::string& Narrow(const std::string& text) { return text; }
    static std::string ShownPath(const std::string& shown, Document&) { return shown; }
    static void ReadValue(const std::string&, const std::string& name, kru::regtext::Value& value, Document&) {
        value.name = name;
    }

    static inline auto& Create = RegCreateKeyExA;
    static inline auto& DeleteKey = RegDeleteKeyA;
    static inline auto& DeleteValue = RegDeleteValueA;
    static inline auto& SetValue = RegSetValueExA;
    static const std::string& KeyPath(const kru::regtext::Key& key, const Document&) { return key.path; }
    static const std::string& ValueName(const kru::regtext::Key&, const kru::regtext::Value& value, const Document&) {
        return value.name;
    }
    static std::vector<BYTE> StoredData(const kru::regtext::Key&, const kru::regtext::Value& value, const Document&) {
        return std::vector<BYTE>(value.data.begin(), value.data.end());
    }
};

using NarrowWalker = RegistryWalker<NarrowCalls>;

}  // namespace

// The character after the prefix decides: for HKEY_CURRENT_USER\App, 21 characters long, index 21
// must be a backslash, so App\Sub is inside and Apple is not.
bool IsInSubtree(const std::string& path, const std::string& rootAndPath) {
    return path.size() >= rootAndPath.size() &&
           kru::regtext::NamesEqual(path.substr(0, rootAndPath.size()), rootAndPath) &&
           (path.size() == rootAndPath.size() || path[rootAndPath.size()] == '\\');
}

long DeleteRegistryTree(const std::string& rootAndPath) { return NarrowWalker::DeleteSubtree(rootAndPath); }

std::string ExportRegistry(const std::string& rootAndPath, UnreadableKey mode) {
    Document document;
    (void)NarrowWalker::ReadSubtree(rootAndPath, mode, document);  // an unknown root: the header alone
    return kru::regtext::Format(document);
}

bool ImportRegistryText(const std::string& text, std::string& error) {
    Document document;
    if (!kru::regtext::Parse(text, document, error)) return false;
    return NarrowWalker::StoreKeys(
        document, [](const std::string&) { return true; }, error);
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
