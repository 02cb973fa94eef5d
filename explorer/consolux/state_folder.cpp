/*
 * Turns one folder into a self-contained machine: it works out what lies at the path, fills the
 * folder from a demo machine, and carries registry keys and pixoconf.ini to and from where the
 * platform keeps them. Examine is the gate: Check and RequireSeedable turn its verdict into
 * exceptions, and SeedState passes both before it removes the old entries. Activate has to come
 * before LoadMachine and SaveMachine, because the environment variables it sets steer where the
 * Windows folder and the registry are found. Failed file operations surface as std::runtime_error.
 */
#include "explorer/consolux/state_folder.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/environment.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "explorer/consolux/machine_registry.h"
#include "explorer/launch/program_folder.h"
#include "explorer/launch/registry_text.h"
#include "explorer/launch/whole_file.h"
#include "platform/reg_text.h"
#include "platform/winapi.h"

namespace fs = std::filesystem;

namespace kru::consolux {

namespace {

// The file that makes a folder a state folder; reset writes it.
const char kMarkerName[] = "consolux-state";
const char kMarkerText[] = "This folder is a consolux state folder: consolux reset may replace its machine.\n";
const char kLockName[] = "consolux.lock";

// The entries a state folder may hold, so that a folder seeded before the
// marker existed still counts as one when it holds only these.
bool IsStateEntry(const std::string& name) {
    // A file that consolux comes to keep in the state folder needs its name here, or an unmarked
    // folder holding it turns from kUnmarked to kForeign and is refused.
    static const char* const kEntries[] = {"database.json",    "boards.ini",   "data",
                                           "windows",          "registry.reg", "registry.reg.lock",
                                           "registry.reg.log", kMarkerName,    kLockName};
    for (const char* entry : kEntries)
        if (name == entry) return true;
    // The machine-wide locks of the native registry sit beside the hive.
    return name.rfind("registry.reg.mutex.", 0) == 0 || kru::platform::IsReplacementName(name);
}

const char* const kModuleKeys[] = {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick", "HKEY_CURRENT_USER\\Software\\Harnwick"};

std::string Join(const std::string& folder, const char* name) { return folder + kru::platform::PathSeparator() + name; }

void Fail(const std::string& what, const std::string& path, const std::error_code& error) {
    throw std::runtime_error(what + " " + path + ": " + error.message());
}

// A path that does not exist is no error to remove_all, so callers need not test first; a link is
// removed itself, not what it points at.
void RemoveEntry(const std::string& path) {
    std::error_code error;
    fs::remove_all(fs::path(path), error);
    if (error) Fail("cannot remove", path, error);
}

// Whether `inner` is `outer` or lies below it, after resolving links and
// dot entries of both.
bool IsWithin(const fs::path& inner, const fs::path& outer) {
    std::error_code error;
    const fs::path a = fs::weakly_canonical(inner, error);
    if (error) return false;
    const fs::path b = fs::weakly_canonical(outer, error);
    if (error) return false;
    // A trailing separator leaves an empty last element; drop it.
    std::vector<fs::path> innerParts, outerParts;
    for (const fs::path& part : a)
        if (!part.empty()) innerParts.push_back(part);
    for (const fs::path& part : b)
        if (!part.empty()) outerParts.push_back(part);
    // Compares whole path elements, so /m/state2 is not within /m/state, while /m/state/demo is:
    // its first three elements (/, m, state) match. The size test comes first because std::equal
    // reads as many elements from innerParts as outerParts has.
    return outerParts.size() <= innerParts.size() &&
           std::equal(outerParts.begin(), outerParts.end(), innerParts.begin());
}

// A machine is copied file by file: a link could bring in whatever it points
// at, folders outside the machine included, and a FIFO would hang the copy.
void RequirePlainTree(const std::string& path) {
    std::error_code error;
    const auto refuse = [](const fs::path& entry) {
        throw std::runtime_error("machine entry " + entry.string() +
                                 " is a link or not a plain file or folder; only those are copied");
    };
    // symlink_status looks at the entry itself; status would follow a link and report its target
    // as a plain file or folder.
    const fs::file_status top = fs::symlink_status(fs::path(path), error);
    if (error) Fail("cannot read", path, error);
    if (fs::is_symlink(top) || (!fs::is_regular_file(top) && !fs::is_directory(top))) refuse(fs::path(path));
    if (!fs::is_directory(top)) return;
    for (fs::recursive_directory_iterator entry(fs::path(path), error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::file_status status = entry->symlink_status(error);
        // Leaves before increment can overwrite error, so the failure is still there to report
        // after the loop.
        if (error) break;
        if (fs::is_symlink(status) || (!fs::is_regular_file(status) && !fs::is_directory(status)))
            refuse(entry->path());
    }
    if (error) Fail("cannot read", path, error);
}

// fs::copy follows links unless told otherwise, which is why SeedState runs RequirePlainTree on
// the source first. For a folder, the contents of from land directly in to.
void CopyEntry(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::copy(fs::path(from), fs::path(to), fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error) Fail("cannot copy " + from + " to", to, error);
}

std::string PixoconfIn(const std::string& folder) { return Join(folder, "pixoconf.ini"); }

bool IsFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(fs::path(path), error);
}

// Makes `to` a copy of `from`, or removes it when `from` is not there.
void Mirror(const std::string& from, const std::string& to) {
    // A missing source means that machine has no such file, so a copy left at to would be another
    // machine's settings.
    if (!IsFile(from)) {
        RemoveEntry(to);
        return;
    }
    std::string why;
    if (!kru::platform::WriteFileReplacing(to, kru::launch::ReadWholeFile(from), &why)) throw std::runtime_error(why);
}

}  // namespace

// Each export is a document of its own, so the keys are parsed out and gathered into one document
// instead of joining the texts. Nothing is merged: a key inside two of the given subtrees appears
// twice.
std::string RegistryDocument(const std::vector<std::string>& keys) {
    kru::regtext::Document whole;
    for (const std::string& key : keys) {
        kru::regtext::Document part;
        std::string error;
        if (!kru::regtext::Parse(kru::launch::ExportRegistry(key), part, error)) {
            throw std::runtime_error("cannot read the registry key " + key + ": " + error);
        }
        whole.keys.insert(whole.keys.end(), part.keys.begin(), part.keys.end());
    }
    return kru::regtext::Format(whole);
}

// "/srv/state//" becomes "/srv/state", while a lone "/" stays, since the loop stops at one
// character. The disk is not touched here; Examine does that.
StateFolder::StateFolder(std::string folder) : folder_(std::move(folder)) {
    // A trailing separator would double up in every entry's path.
    while (folder_.size() > 1 && (folder_.back() == '/' || folder_.back() == '\\')) folder_.pop_back();
}

std::string StateFolder::Entry(const char* name) const { return Join(folder_, name); }
std::string StateFolder::Database() const { return Entry("database.json"); }
std::string StateFolder::Boards() const { return Entry("boards.ini"); }
std::string StateFolder::Data() const { return Entry("data"); }
std::string StateFolder::Windows() const { return Entry("windows"); }
std::string StateFolder::Hive() const { return Entry("registry.reg"); }

std::string StateFolder::Marker() const { return Entry(kMarkerName); }
std::string StateFolder::LockFile() const { return Entry(kLockName); }

StateFolder::Kind StateFolder::Examine() const {
    std::error_code error;
    const fs::file_status status = fs::status(fs::path(folder_), error);
    // status sets error for a missing path too, so kAbsent has to be decided before error is
    // looked at.
    if (status.type() == fs::file_type::not_found) return Kind::kAbsent;
    if (error) Fail("cannot read state folder", folder_, error);
    if (!fs::is_directory(status)) return Kind::kNotAFolder;
    // The marker must be a regular file itself, a link to one does not count, and with it present
    // the other entries are not looked at.
    if (fs::is_regular_file(fs::symlink_status(fs::path(Marker()), error))) return Kind::kMarked;
    // Two answers build up over the listing: empty falls with the first entry other than the lock,
    // onlyState with the first unknown name. boards.ini beside data gives kUnmarked, boards.ini
    // beside notes.txt kForeign, data alone kForeign, and the lock alone kEmpty.
    bool empty = true;
    // A folder of nothing but data/ and windows/ might be anyone's.
    bool onlyState = fs::exists(fs::path(Boards()), error) || fs::exists(fs::path(Hive()), error) ||
                     fs::exists(fs::path(Database()), error);
    for (fs::directory_iterator entry(fs::path(folder_), error), end; !error && entry != end; entry.increment(error)) {
        // The lock reset takes before it seeds a new folder.
        if (entry->path().filename() == kLockName) continue;
        empty = false;
        if (!IsStateEntry(entry->path().filename().string())) onlyState = false;
    }
    if (error) Fail("cannot read state folder", folder_, error);
    return empty ? Kind::kEmpty : onlyState ? Kind::kUnmarked : Kind::kForeign;
}

int StateFolder::ClearLeftovers() const {
    int removed = 0;
    for (const std::string& folder : {folder_, Data(), Windows()})
        removed += kru::platform::RemoveStaleReplacements(folder);
    return removed;
}

// An empty folder fails here although RequireSeedable lets it pass: it can be seeded, but there is
// no machine in it to work on yet.
void StateFolder::Check() const {
    switch (Examine()) {
    case Kind::kMarked:
    case Kind::kUnmarked: return;
    case Kind::kAbsent:
    case Kind::kNotAFolder:
        throw std::runtime_error("state folder " + folder_ + " is missing or not a folder (consolux reset --state " +
                                 folder_ + " seeds one)");
    case Kind::kEmpty:
    case Kind::kForeign:
        throw std::runtime_error(folder_ + " is not a state folder (it has no " + kMarkerName +
                                 " file; consolux reset --state DIR seeds one in a new or empty folder)");
    }
}

// The variables belong to the whole process, so the last StateFolder activated is the one in
// force. A failure part way leaves the variables set so far.
void StateFolder::Activate() const {
    const struct {
        const char* name;
        std::string value;
    } variables[] = {
        {"PIXO_BOARDS", Boards()},
        {"PIXO_DATA_DIR", Data()},
        {"KRU_WINDIR", Windows()},
        {"KRU_REGISTRY", Hive()},
    };
    for (const auto& variable : variables) {
        if (!kru::platform::SetEnv(variable.name, variable.value)) {
            throw std::runtime_error(std::string("cannot set ") + variable.name);
        }
    }
}

// When the registry is the hive file itself there is nothing to load. The folder comparison is on
// path text; equal paths mean pixoconf.ini is already in place, and mirroring would only write it
// onto itself.
void StateFolder::LoadMachine() const {
    if (!kru::launch::RegistryIsHiveFile()) LoadRegistryFile(Hive(), {std::begin(kModuleKeys), std::end(kModuleKeys)});
    const std::string windows = CurrentWindowsFolder();
    if (windows != Windows()) Mirror(PixoconfIn(Windows()), PixoconfIn(windows));
}

void StateFolder::SaveMachine() const {
    if (!kru::launch::RegistryIsHiveFile()) SaveRegistryFile(Hive(), {std::begin(kModuleKeys), std::end(kModuleKeys)});
    const std::string windows = CurrentWindowsFolder();
    if (windows == Windows()) return;
    std::error_code error;
    fs::create_directories(fs::path(Windows()), error);
    if (error) Fail("cannot create", Windows(), error);
    Mirror(PixoconfIn(windows), PixoconfIn(Windows()));
}

// kAbsent, kEmpty, kMarked and kUnmarked pass: the first two have nothing to lose, and the others
// are state folders that reset may replace.
void RequireSeedable(const StateFolder& state) {
    switch (state.Examine()) {
    case StateFolder::Kind::kNotAFolder:
        throw std::runtime_error("state folder " + state.folder() + " is not a folder");
    case StateFolder::Kind::kForeign:
        throw std::runtime_error(state.folder() + " holds files but is not a state folder (it has no " + kMarkerName +
                                 " file); reset seeds only a new or empty folder or a state folder");
    default: break;
    }
}

// The steps run from checks to marker to replacement. The marker is written before the old entries
// go, so a run that stops half way leaves a folder Examine still calls kMarked, and the next reset
// can start over.
void SeedState(const StateFolder& state, const std::string& demoFolder) {
    const std::string demoBoards = Join(demoFolder, "boards.ini");
    const std::string demoData = Join(demoFolder, "data");
    const std::string demoRegistry = Join(demoFolder, "registry.reg");
    std::error_code error;
    if (!fs::is_regular_file(fs::path(demoBoards), error) || !fs::is_directory(fs::path(demoData), error) ||
        !fs::is_regular_file(fs::path(demoRegistry), error)) {
        throw std::runtime_error("demo machine " + demoFolder +
                                 " is incomplete (needs boards.ini, data/, registry.reg)");
    }
    // Everything is checked before anything is removed.
    if (IsWithin(fs::path(demoFolder), fs::path(state.folder())) ||
        IsWithin(fs::path(state.folder()), fs::path(demoFolder))) {
        throw std::runtime_error("machine folder " + demoFolder + " and state folder " + state.folder() +
                                 " are the same or one holds the other; seed from a machine apart from the state");
    }
    for (const std::string& entry : {demoBoards, demoData, demoRegistry}) RequirePlainTree(entry);
    RequireSeedable(state);
    fs::create_directories(fs::path(state.folder()), error);
    if (error) Fail("cannot create state folder", state.folder(), error);
    std::string why;
    if (!kru::platform::WriteFileReplacing(state.Marker(), kMarkerText, &why)) throw std::runtime_error(why);
    state.Check();

    // The machine's registry file as it is, every character and key kept
    // (refused here, before the rest is replaced, when it does not parse);
    // the old hive's log goes: the new hive is the machine's file alone.
    SeedRegistryFile(demoRegistry, state.Hive());
    // The hive itself is not in this list because SeedRegistryFile has just written the new one.
    for (const std::string& entry :
         {state.Database(), state.Boards(), state.Data(), state.Windows(), state.Hive() + ".log"}) {
        RemoveEntry(entry);
    }
    CopyEntry(demoBoards, state.Boards());
    CopyEntry(demoData, state.Data());
    fs::create_directories(fs::path(state.Windows()), error);
    if (error) Fail("cannot create", state.Windows(), error);

    // Has to come before CurrentWindowsFolder, which natively answers with the folder that
    // KRU_WINDIR names.
    state.Activate();
    // Under Wine the Windows folder and the registry are the prefix's own,
    // not the state folder's: clear what an earlier refresh left there.
    RemoveEntry(Join(CurrentWindowsFolder(), "pixoconf.ini"));
    state.LoadMachine();
}

std::string CurrentWindowsFolder() {
    char buffer[1024];
    // On success the length excludes the terminator; a buffer too small yields the size needed,
    // terminator included. So 1 to 1023 is a usable path, and 0 or 1024 and up is a failure.
    const UINT length = GetWindowsDirectoryA(buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) throw std::runtime_error("cannot find the Windows folder");
    return std::string(buffer, length);
}

std::string DefaultStateFolder() { return Join(kru::launch::ProgramFolder(), "state"); }
std::string DemoFolder() { return Join(kru::launch::ProgramFolder(), "demo"); }

}  // namespace kru::consolux
