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
// Where reset builds the new machine beside the old one, and where the old
// one's entries go while the new ones are renamed in; "ready" in the first
// says the new machine is whole.
const char kStagingName[] = "consolux-reset.new";
const char kRetiredName[] = "consolux-reset.old";
const char kReadyName[] = "ready";
// The entries a reset puts in place, and those it removes.
const char* const kSeededEntries[] = {"boards.ini", "data", "windows", "registry.reg", kMarkerName};
const char* const kDroppedEntries[] = {"database.json", "registry.reg.log"};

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

// Copies a file, or a folder file by file, so that a failure names the
// file that could not be copied.
void CopyEntry(const std::string& from, const std::string& to) {
    std::error_code error;
    if (!fs::is_directory(fs::path(from), error)) {
        fs::copy_file(fs::path(from), fs::path(to), fs::copy_options::overwrite_existing, error);
        if (error) Fail("cannot copy " + from + " to", to, error);
        return;
    }
    fs::create_directories(fs::path(to), error);
    if (error) Fail("cannot create", to, error);
    for (fs::directory_iterator entry(fs::path(from), error), end; !error && entry != end; entry.increment(error))
        CopyEntry(entry->path().string(), (fs::path(to) / entry->path().filename()).string());
    if (error) Fail("cannot read", from, error);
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

bool Exists(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error && status.type() != fs::file_type::not_found) Fail("cannot read", path.string(), error);
    return status.type() != fs::file_type::not_found;
}

void Rename(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (error) Fail("cannot move " + from.string() + " to", to.string(), error);
}

// Puts a whole new machine of the staging folder in place of the old one,
// entry by entry; each step is one rename, so a run again after a kill
// takes up where it stopped. What the old machine held goes last.
void SwapInStaged(const StateFolder& state) {
    const fs::path folder(state.folder());
    const fs::path staging = folder / kStagingName;
    const fs::path retired = folder / kRetiredName;
    std::error_code error;
    fs::create_directory(retired, error);
    if (error) Fail("cannot create", retired.string(), error);
    for (const char* name : kDroppedEntries) {
        if (Exists(folder / name)) {
            RemoveEntry((retired / name).string());
            Rename(folder / name, retired / name);
        }
    }
    for (const char* name : kSeededEntries) {
        // Gone from the staging folder: already in place.
        if (!Exists(staging / name)) continue;
        if (Exists(folder / name)) {
            RemoveEntry((retired / name).string());
            Rename(folder / name, retired / name);
        }
        Rename(staging / name, folder / name);
    }
    RemoveEntry(retired.string());
    RemoveEntry(staging.string());
}

}  // namespace

void FinishOrDiscardReset(const StateFolder& state) {
    const fs::path staging = fs::path(state.folder()) / kStagingName;
    if (Exists(staging / kReadyName)) {
        SwapInStaged(state);
        return;
    }
    // Never finished: the old machine is still whole where it was.
    RemoveEntry(staging.string());
    RemoveEntry((fs::path(state.folder()) / kRetiredName).string());
}

bool HasUnfinishedReset(const StateFolder& state) {
    return Exists(fs::path(state.folder()) / kStagingName) || Exists(fs::path(state.folder()) / kRetiredName);
}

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
    if (status.type() == fs::file_type::not_found) return Kind::kAbsent;
    if (error) Fail("cannot read state folder", folder_, error);
    if (!fs::is_directory(status)) return Kind::kNotAFolder;
    if (fs::is_regular_file(fs::symlink_status(fs::path(Marker()), error))) return Kind::kMarked;
    bool empty = true;
    // A folder of nothing but data/ and windows/ might be anyone's.
    bool onlyState = fs::exists(fs::path(Boards()), error) || fs::exists(fs::path(Hive()), error) ||
                     fs::exists(fs::path(Database()), error);
    for (fs::directory_iterator entry(fs::path(folder_), error), end; !error && entry != end; entry.increment(error)) {
        // The lock reset takes before it seeds a new folder, and what a
        // reset killed while it built the new machine left.
        const std::string name = entry->path().filename().string();
        if (name == kLockName || name == kStagingName || name == kRetiredName) continue;
        empty = false;
        if (!IsStateEntry(name)) onlyState = false;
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
    FinishOrDiscardReset(state);

    // The new machine is built whole beside the old one, which nothing
    // touches until then: a file that cannot be copied, or a kill, leaves
    // the old machine as it was. The machine's registry file as it is,
    // every character and key kept (refused here when it does not parse);
    // the old hive's log and the database document go with the old machine.
    const StateFolder staged(Join(state.folder(), kStagingName));
    fs::create_directory(fs::path(staged.folder()), error);
    if (error) Fail("cannot create", staged.folder(), error);
    try {
        SeedRegistryFile(demoRegistry, staged.Hive());
        CopyEntry(demoBoards, staged.Boards());
        CopyEntry(demoData, staged.Data());
        fs::create_directories(fs::path(staged.Windows()), error);
        if (error) Fail("cannot create", staged.Windows(), error);
        std::string why;
        if (!kru::platform::WriteFileReplacing(staged.Marker(), kMarkerText, &why) ||
            !kru::platform::WriteFileReplacing(Join(staged.folder(), kReadyName), "", &why)) {
            throw std::runtime_error(why);
        }
    } catch (const std::exception&) {
        std::error_code ignored;
        fs::remove_all(fs::path(staged.folder()), ignored);  // best effort: the next reset clears it too
        throw;
    }
    SwapInStaged(state);
    state.Check();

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
