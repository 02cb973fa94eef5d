#include "explorer/consolux/machine_view.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "boards/interface_name.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/reg_text.h"
#include "explorer/launch/registry_text.h"
#include "explorer/launch/whole_file.h"

namespace fs = std::filesystem;

namespace kru::consolux {

const char kDriverKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT";
const char kHostFlagKey[] = "HKEY_CURRENT_USER\\Software\\Harnwick\\Consolux\\UserInterface";
const char kHostFlagValue[] = "RunResourceExperts";

namespace {

// "name"=data as the export writes the value, split at the first '=' after
// the quoted name.
std::pair<std::string, std::string> ValueLine(const std::string& keyPath, const kru::regtext::Value& value) {
    kru::regtext::Document single;
    single.keys.push_back({keyPath, {value}, false});
    const std::string text = kru::regtext::Format(single);
    const std::string head = "[" + keyPath + "]\n";
    std::string line = text.substr(text.find(head) + head.size());
    line = line.substr(0, line.find('\n'));
    // The name is quoted with \" and \\ escapes: the '=' after its closing quote.
    size_t at = 1;
    if (!line.empty() && line[0] == '"') {
        while (at < line.size() && line[at] != '"') at += line[at] == '\\' ? 2 : 1;
        ++at;
    } else {
        at = line.find('=');  // @ for the default value
    }
    if (at >= line.size()) return {line, std::string()};
    return {line.substr(0, at), line.substr(at + 1)};
}

const kru::regtext::Key* FindKey(const kru::regtext::Document& document, const std::string& path) {
    for (const kru::regtext::Key& key : document.keys) {
        if (kru::regtext::NamesEqual(key.path, path)) return &key;
    }
    return nullptr;
}

kru::regtext::Document Exported(const std::string& key) {
    kru::regtext::Document document;
    std::string error;
    // The report's view goes on without a key it cannot read (the registry's
    // fault knobs hit these reads too): the refresh and the write-back of
    // the machine after it must not stop for it. A hive that is damaged
    // stopped the command before the module was loaded.
    if (!kru::regtext::Parse(kru::launch::ExportRegistry(key, kru::launch::UnreadableKey::kLeaveOut), document,
                             error)) {
        throw std::runtime_error("cannot read the registry key " + key + ": " + error);
    }
    return document;
}

std::optional<std::string> ReadIfThere(const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(fs::path(path), error)) return std::nullopt;
    return kru::launch::ReadWholeFile(path);
}

// Size and FNV-1a digest of bytes as text: enough to tell a change.
class Fingerprint {
public:
    void Add(const char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) digest_ = (digest_ ^ uint8_t(bytes[i])) * 1099511628211ull;
        size_ += count;
    }
    std::string Text() const {
        char text[64];
        std::snprintf(text, sizeof text, "%llu bytes, digest %016llx", static_cast<unsigned long long>(size_),
                      static_cast<unsigned long long>(digest_));
        return text;
    }

private:
    uint64_t digest_ = 14695981039346656037ull;
    uint64_t size_ = 0;
};

// What the view keeps of a data file: an interface file's bytes, which the
// report reads its serial numbers from; of any other file (a camera file,
// which may be large) only its fingerprint, made a piece at a time, so that
// neither the views before and after nor their reading hold a copy of it.
std::string DataFileView(const std::string& name, const std::string& path) {
    if (IsInterfaceFileOnDisk(name)) return kru::launch::ReadWholeFile(path);
    Fingerprint fingerprint;
    kru::launch::ReadFilePieces(path, [&](const char* bytes, size_t count) { fingerprint.Add(bytes, count); });
    return fingerprint.Text();
}

// The fingerprint of the database document, read a piece at a time: the
// host holds the document itself (up to its own limit), the view only
// tells whether the commit wrote it.
std::optional<std::string> DocumentFingerprint(const std::string& path) {
    kru::platform::UniqueStdioFile in;
    if (kru::platform::OpenRegularFile(path, in.put()) != kru::platform::OpenStatus::kOpened) return std::nullopt;
    Fingerprint fingerprint;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) fingerprint.Add(buffer, got);
    if (std::ferror(in.get())) throw std::runtime_error("cannot read " + path);
    return fingerprint.Text();
}

}  // namespace

MachineView ReadMachine(const StateFolder& state, std::vector<kru::host::ObjectView> objects) {
    MachineView view;
    const kru::regtext::Document driver = Exported(kDriverKey);
    if (const kru::regtext::Key* key = FindKey(driver, kDriverKey)) {
        for (const kru::regtext::Value& value : key->values) {
            if (!kru::regtext::NamesEqual(value.name, "CurrentVersion") || value.type != kru::regtext::kString)
                continue;
            const std::string version(value.data.begin(), value.data.end());
            view.configurationKey =
                std::string(kDriverKey) + "\\" + version.substr(0, version.find('\0')) + "\\Configuration";
        }
    }
    if (const kru::regtext::Key* key =
            view.configurationKey.empty() ? nullptr : FindKey(driver, view.configurationKey)) {
        for (const kru::regtext::Value& value : key->values) view.configuration.insert(ValueLine(key->path, value));
        view.configurationValues = key->values;
    }
    const kru::regtext::Document host = Exported(kHostFlagKey);
    if (const kru::regtext::Key* key = FindKey(host, kHostFlagKey)) {
        for (const kru::regtext::Value& value : key->values) {
            if (kru::regtext::NamesEqual(value.name, kHostFlagValue))
                view.hostFlag = ValueLine(key->path, value).second;
        }
    }

    view.pixoconf = ReadIfThere(CurrentWindowsFolder() + kru::platform::PathSeparator() + "pixoconf.ini");
    std::error_code error;
    if (fs::is_directory(fs::path(state.Data()), error)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(state.Data()), error)) {
            // A link (dangling, or pointing out of the folder) is not one of
            // the machine's files; its own error must not end the listing.
            std::error_code entryError;
            if (entry.is_symlink(entryError) || !entry.is_regular_file(entryError)) continue;
            const std::string name = entry.path().filename().string();
            view.dataFiles[name] = DataFileView(name, entry.path().string());
        }
        if (error) throw std::runtime_error("cannot list " + state.Data() + ": " + error.message());
    }
    view.databaseDocument = DocumentFingerprint(state.Database());
    view.objects = std::move(objects);
    return view;
}

}  // namespace kru::consolux
