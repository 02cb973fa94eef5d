/*
 * Keeps a whole machine in one folder and moves it in and out of the running environment. Activate
 * points the environment variables at the folder, LoadMachine then brings in the registry keys and
 * pixoconf.ini, and SaveMachine carries them back after a run. Where the registry is a hive file
 * and the Windows folder is the state's own, those two have nothing to copy. SeedState rebuilds
 * the folder from a machine folder and ends with the same save.
 */
#include "host/consolux/state_folder.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/environment.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "platform/program_folder.h"
#include "platform/reg_text.h"
#include "platform/scratch_folder.h"
#include "platform/scratch_registry.h"
#include "platform/winapi.h"

namespace fs = std::filesystem;

namespace consolux {

namespace {

// Loading and seeding delete these trees whole before importing, so a key added here loses
// whatever the registry held under it.
const char* const kModuleKeys[] = {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick", "HKEY_CURRENT_USER\\Software\\Harnwick"};

std::string Join(const std::string& folder, const char* name) { return folder + KruPathSeparator() + name; }

void Fail(const std::string& what, const std::string& path, const std::error_code& error) {
    throw std::runtime_error(what + " " + path + ": " + error.message());
}

// A path that does not exist is no error for remove_all, so entries that were never created need
// no test first.
void RemoveEntry(const std::string& path) {
    std::error_code error;
    fs::remove_all(fs::path(path), error);
    if (error) Fail("cannot remove", path, error);
}

void CopyEntry(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::copy(fs::path(from), fs::path(to), fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error) Fail("cannot copy " + from + " to", to, error);
}

std::string PixoconfIn(const std::string& folder) { return Join(folder, "pixoconf.ini"); }

// A path that cannot be examined counts as no file, because the error is dropped.
bool IsFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(fs::path(path), error);
}

// Makes `to` a copy of `from`, or removes it when `from` is not there.
void Mirror(const std::string& from, const std::string& to) {
    // Absence is mirrored too; otherwise a pixoconf.ini left by another state would pass for this
    // one's.
    if (!IsFile(from)) {
        RemoveEntry(to);
        return;
    }
    if (!KruWriteFileReplacing(to, KruReadWholeFile(from))) throw std::runtime_error("cannot write " + to);
}

}  // namespace

// Each key is exported and parsed separately, then the parsed keys are merged in the order given,
// so that Format writes one document. A key whose export does not parse fails the whole call.
std::string RegistryDocument(const std::vector<std::string>& keys) {
    kru::regtext::Document whole;
    for (const std::string& key : keys) {
        kru::regtext::Document part;
        std::string error;
        if (!kru::regtext::Parse(KruExportRegistry(key), part, error)) {
            throw std::runtime_error("cannot read the registry key " + key + ": " + error);
        }
        whole.keys.insert(whole.keys.end(), part.keys.begin(), part.keys.end());
    }
    return kru::regtext::Format(whole);
}

// The last character is kept, so "state//" becomes "state" while "/" stays the root.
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

void StateFolder::Check() const {
    std::error_code error;
    if (!fs::is_directory(fs::path(folder_), error)) {
        throw std::runtime_error("state folder " + folder_ + " is missing or not a folder (consolux reset --state " +
                                 folder_ + " seeds one)");
    }
    // Opening a listing shows that the folder can be read, which being a directory does not prove.
    fs::directory_iterator listing(fs::path(folder_), error);
    if (error) Fail("cannot read state folder", folder_, error);
}

// The variables belong to the process, so the folder activated last is the one in force. A dry run
// relies on this to switch to its copy.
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
        if (!KruSetEnv(variable.name, variable.value)) {
            throw std::runtime_error(std::string("cannot set ") + variable.name);
        }
    }
}

void StateFolder::LoadMachine() const {
    // A registry that is already a hive file is used where it is; otherwise the module's keys must
    // be swapped for the state's.
    if (!KruRegistryIsHiveFile()) {
        for (const char* key : kModuleKeys) {
            // Deleted before the import, so values that the state's file does not mention cannot
            // survive from an earlier run.
            const long status = KruDeleteRegistryTree(key);
            if (status != 0) throw std::runtime_error(std::string("cannot delete ") + key + ": error " + std::to_string(status));
        }
        std::string error;
        // A state without registry.reg is accepted and simply leaves the keys deleted.
        if (IsFile(Hive()) && !KruImportRegistryFile(Hive(), error)) {
            throw std::runtime_error("cannot load " + Hive() + " into the registry: " + error);
        }
    }
    const std::string windows = CurrentWindowsFolder();
    // Compared as text. When both name the same folder, the file is already in place and there is
    // nothing to mirror.
    if (windows != Windows()) Mirror(PixoconfIn(Windows()), PixoconfIn(windows));
}

void StateFolder::SaveMachine() const {
    // Writes only the trees in kModuleKeys, the same ones LoadMachine deletes and imports again.
    if (!KruRegistryIsHiveFile() && !KruWriteFileReplacing(Hive(), RegistryDocument({std::begin(kModuleKeys), std::end(kModuleKeys)}))) {
        throw std::runtime_error("cannot write " + Hive());
    }
    const std::string windows = CurrentWindowsFolder();
    if (windows == Windows()) return;
    std::error_code error;
    // The state may lack its windows folder; one that already exists is no error.
    fs::create_directories(fs::path(Windows()), error);
    if (error) Fail("cannot create", Windows(), error);
    Mirror(PixoconfIn(windows), PixoconfIn(Windows()));
}

// Checks that the source is complete and the state folder readable before removing anything, so an
// incomplete source leaves the old state as it was.
void SeedState(const StateFolder& state, const std::string& demoFolder) {
    const std::string demoBoards = Join(demoFolder, "boards.ini");
    const std::string demoData = Join(demoFolder, "data");
    const std::string demoRegistry = Join(demoFolder, "registry.reg");
    std::error_code error;
    if (!fs::is_regular_file(fs::path(demoBoards), error) || !fs::is_directory(fs::path(demoData), error) ||
        !fs::is_regular_file(fs::path(demoRegistry), error)) {
        throw std::runtime_error("demo machine " + demoFolder + " is incomplete (needs boards.ini, data/, registry.reg)");
    }
    fs::create_directories(fs::path(state.folder()), error);
    if (error) Fail("cannot create state folder", state.folder(), error);
    state.Check();

    // Only these five entries go; other files in the folder stay. The database is not copied back,
    // so a seeded state starts without database.json.
    for (const std::string& entry : {state.Database(), state.Boards(), state.Data(), state.Windows(), state.Hive()}) {
        RemoveEntry(entry);
    }
    CopyEntry(demoBoards, state.Boards());
    CopyEntry(demoData, state.Data());
    fs::create_directories(fs::path(state.Windows()), error);
    if (error) Fail("cannot create", state.Windows(), error);

    // Has to come before the Windows folder and registry calls below, which are meant to act on
    // this state's machine.
    state.Activate();
    // Under Wine the Windows folder and the registry are the prefix's own,
    // not the state folder's: clear what an earlier refresh left there.
    RemoveEntry(Join(CurrentWindowsFolder(), "pixoconf.ini"));
    // Clears both trees so that after the import they hold just what the source's registry.reg
    // puts there.
    for (const char* key : kModuleKeys) {
        const long status = KruDeleteRegistryTree(key);
        if (status != 0) throw std::runtime_error(std::string("cannot delete ") + key + ": error " + std::to_string(status));
    }
    std::string importError;
    if (!KruImportRegistryFile(demoRegistry, importError)) {
        throw std::runtime_error("cannot import " + demoRegistry + ": " + importError);
    }
    // Where the registry is not a hive file, this is what creates the state's registry.reg.
    // Without it the next LoadMachine would delete the imported keys and find no file to restore
    // them from.
    state.SaveMachine();
}

std::string CurrentWindowsFolder() {
    char buffer[1024];
    const UINT length = GetWindowsDirectoryA(buffer, sizeof buffer);
    // On success the length excludes the terminator, so "C:\Windows" gives 10. A buffer that is
    // too small yields the size needed instead, which the second test catches.
    if (length == 0 || length >= sizeof buffer) throw std::runtime_error("cannot find the Windows folder");
    return std::string(buffer, length);
}

// Found beside the program, not in the current directory, so the same state is used wherever
// consolux is started.
std::string DefaultStateFolder() { return Join(KruProgramFolder(), "state"); }
std::string DemoFolder() { return Join(KruProgramFolder(), "demo"); }

}  // namespace consolux
