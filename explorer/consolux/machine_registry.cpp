#include "explorer/consolux/machine_registry.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "explorer/launch/registry_text.h"
#include "explorer/launch/registry_wide.h"
#include "explorer/launch/whole_file.h"
#include "platform/file_replace.h"
#include "platform/reg_text.h"

namespace kru::consolux {

namespace {

using kru::regtext::Document;

// The error_code overload does not throw: a missing path, a folder or a path that cannot be
// examined all give false, which the callers treat as no hive.
bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

Document Parsed(const std::string& bytes, const std::string& path) {
    Document document;
    std::string error;
    if (!kru::regtext::Parse(bytes, document, error)) throw std::runtime_error(path + ": does not parse: " + error);
    return document;
}

void Write(const std::string& path, const std::string& bytes) {
    std::string why;
    if (!kru::platform::WriteFileReplacing(path, bytes, &why)) throw std::runtime_error(why);
}

bool InRoots(const std::string& path, const std::vector<std::string>& roots) {
    return std::any_of(roots.begin(), roots.end(),
                       [&](const std::string& root) { return kru::launch::IsInSubtree(path, root); });
}

// The originals of the keys that pass `keep`, of one document into another.
template <class Keep>
void CopyOriginals(const kru::regtext::Originals& from, kru::regtext::Originals& to, const Keep& keep) {
    // The name and data maps have compound keys whose first part is the key's path, the part keep
    // is asked about. An entry already in the target under the same key is overwritten.
    for (const auto& path : from.paths) {
        if (keep(path.first)) to.paths[path.first] = path.second;
    }
    for (const auto& name : from.names) {
        if (keep(name.first.first)) to.names[name.first] = name.second;
    }
    for (const auto& data : from.data) {
        if (keep(data.first.first)) to.data[data.first] = data.second;
    }
}

}  // namespace

void SeedRegistryFile(const std::string& machineHive, const std::string& hive) {
    const std::string bytes = kru::launch::ReadWholeFile(machineHive);
    // Parsed even when the bytes are then copied unchanged, so that a malformed file is refused
    // before the hive is touched.
    Document document = Parsed(bytes, machineHive);
    bool removals = false;
    for (kru::regtext::Key& key : document.keys) {
        removals = removals || key.remove;
        // remove_if moves the values to keep to the front and returns where the rest begins; that
        // point differs from end() only if some value was a removal entry.
        const auto gone = std::remove_if(key.values.begin(), key.values.end(),
                                         [](const kru::regtext::Value& value) { return value.remove; });
        removals = removals || gone != key.values.end();
        key.values.erase(gone, key.values.end());
    }
    // Without removal entries the bytes read are written as they are, not formatted anew, so the
    // text stays identical.
    if (!removals) {
        Write(hive, bytes);
        return;
    }
    document.keys.erase(std::remove_if(document.keys.begin(), document.keys.end(),
                                       [](const kru::regtext::Key& key) { return key.remove; }),
                        document.keys.end());
    Write(hive, kru::regtext::Format(document));
}

void LoadRegistryFile(const std::string& hive, const std::vector<std::string>& roots) {
    for (const std::string& root : roots) {
        // Through the wide calls, as the keys are written: a key whose name
        // the code page lacks goes too.
        const long status = kru::launch::DeleteRegistryKeys(root);
        if (status != 0) throw std::runtime_error("cannot delete " + root + ": error " + std::to_string(status));
    }
    if (!IsFile(hive)) return;
    const Document document = Parsed(kru::launch::ReadWholeFile(hive), hive);
    for (const std::string& root : roots) {
        std::string error;
        if (!kru::launch::StoreRegistryKeys(document, root, error)) {
            throw std::runtime_error("cannot load " + hive + " into the registry: " + error);
        }
    }
}

void SaveRegistryFile(const std::string& hive, const std::vector<std::string>& roots) {
    Document file;
    // With no hive yet, file stays an empty Document: its default form is used and the registry's
    // keys become the whole content.
    if (IsFile(hive)) file = Parsed(kru::launch::ReadWholeFile(hive), hive);
    Document registry;
    for (const std::string& root : roots) kru::launch::ReadRegistryKeys(root, registry);

    Document written;
    written.form = file.form;
    // The registry's keys stand where the file's first key under the roots
    // stood, or at the end.
    bool placed = false;
    // With R as root, file keys A, R\1, B, R\2 become A, the registry's keys, B. R\2 is dropped
    // because the registry's present keys already stand for the whole subtree, which is also how a
    // key deleted by the command disappears from the file.
    for (const kru::regtext::Key& key : file.keys) {
        if (!InRoots(key.path, roots)) {
            written.keys.push_back(key);
        } else if (!placed) {
            written.keys.insert(written.keys.end(), registry.keys.begin(), registry.keys.end());
            placed = true;
        }
    }
    if (!placed) written.keys.insert(written.keys.end(), registry.keys.begin(), registry.keys.end());
    // Originals follow their keys: the file's for keys outside the roots, the registry's for those
    // inside. Copying the file's for all would attach old entries to keys that the registry has
    // replaced.
    CopyOriginals(file.originals, written.originals, [&](const std::string& path) { return !InRoots(path, roots); });
    CopyOriginals(registry.originals, written.originals, [](const std::string&) { return true; });
    Write(hive, kru::regtext::Format(written));
}

}  // namespace kru::consolux
