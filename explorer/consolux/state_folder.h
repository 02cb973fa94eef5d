// The state folder consolux works on: one machine for the stand-ins.
//
//   database.json  the host's database document
//   boards.ini     the board list (PIXO_BOARDS)
//   data/          interface and camera files (PIXO_DATA_DIR)
//   windows/       the Windows folder (KRU_WINDIR), with pixoconf.ini; under
//                  Wine the module writes the prefix's own C:\windows, and
//                  consolux carries pixoconf.ini between the two
//   registry.reg   the registry hive (KRU_REGISTRY, native); under Wine
//                  consolux loads it into the prefix's registry before a
//                  refresh and writes it back after (LoadMachine, SaveMachine)
//   consolux-state the marker that makes the folder a state folder
//   consolux.lock  the lock the commands take (state_access.h)
//
// Paths are in the platform's own form (Windows paths on Windows).
#pragma once

#include <string>
#include <vector>

namespace kru::consolux {

class StateFolder {
public:
    explicit StateFolder(std::string folder);

    const std::string& folder() const { return folder_; }
    std::string Database() const;
    std::string Boards() const;
    std::string Data() const;
    std::string Windows() const;
    std::string Hive() const;

    // The file that makes the folder a state folder (reset writes it).
    std::string Marker() const;
    // The file the commands lock (state_access.h); alone in a folder it
    // leaves the folder empty.
    std::string LockFile() const;

    enum class Kind {
        kAbsent,      // nothing there
        kNotAFolder,  // a file or anything else
        kEmpty,       // an empty folder
        kMarked,      // a folder with the marker
        kUnmarked,    // seeded before the marker: only state entries, one of the state's files among them
        kForeign,     // a folder holding other things and no marker
    };
    // What is at the folder's path. Throws std::runtime_error when it cannot
    // be read.
    Kind Examine() const;

    // Removes what killed runs left in the folder, data/ and windows/: the
    // new files of writers and the debug logs of refreshes whose process is
    // gone. Returns how many.
    int ClearLeftovers() const;

    // Throws std::runtime_error naming the folder when it is missing, not a
    // folder, cannot be listed or is not a state folder (kMarked or
    // kUnmarked), so that no command writes into a folder that is not one.
    void Check() const;
    // Points the stand-in drivers and the registry at this folder through
    // their environment variables. Throws std::runtime_error on failure.
    void Activate() const;

    // Where the platform keeps part of a machine outside the folder (under
    // Wine: the registry and the Windows folder's pixoconf.ini), LoadMachine
    // puts this folder's registry.reg and windows/pixoconf.ini there in place
    // of what was there, and SaveMachine writes them back into the folder, so
    // that two state folders never share registry entries. Natively both do
    // nothing: the folder's files are used in place. Call after Activate.
    // Throw std::runtime_error naming the file that failed.
    void LoadMachine() const;
    void SaveMachine() const;

private:
    std::string Entry(const char* name) const;

    std::string folder_;
};

// The subtrees at keys ("HKEY_LOCAL_MACHINE\\SOFTWARE\\...") of the
// current registry as one registry-editor document, keys in the order given.
// Throws std::runtime_error when one cannot be read.
std::string RegistryDocument(const std::vector<std::string>& keys);

// Makes state (creating it when missing) hold demo's machine afresh: the
// database document goes, boards.ini and data/ are copied from demo, the
// Windows folder is emptied of pixoconf.ini, and registry.reg becomes
// demo/registry.reg as it is (its form, characters and keys; under Wine its
// keys under the module's roots replace those of the registry); the marker
// is written. Only those
// entries of the state folder are touched, and only in a new or empty folder
// or a state folder, so a wrong --state cannot wipe an unrelated folder.
// Refused before anything changes: a machine folder that is the state
// folder, lies inside it or holds it, and a machine whose entries hold a
// link or anything but plain files and folders. The new machine is made
// whole beside the old one before it takes its place: when a file of it
// cannot be made, the old machine is left as it was. Activates state.
// Throws std::runtime_error naming what failed.
void SeedState(const StateFolder& state, const std::string& demoFolder);
// A reset builds the new machine in a folder of its own inside the state
// folder and then renames its entries in. Whether a reset was killed while
// it did (HasUnfinishedReset), and what the next holder of the folder's lock
// does about it (FinishOrDiscardReset): a new machine that was whole is put
// in place (the renames done again where they stopped), one that was not is
// removed and the old machine stays. Throws std::runtime_error naming what
// failed.
bool HasUnfinishedReset(const StateFolder& state);
void FinishOrDiscardReset(const StateFolder& state);
// Throws std::runtime_error when SeedState would refuse the state folder
// itself: it is not a folder, or it holds other files and is no state folder.
void RequireSeedable(const StateFolder& state);

// The Windows folder as the platform reports it (GetWindowsDirectoryA):
// natively the state folder's windows/ once activated, under Wine the
// prefix's own. Throws std::runtime_error when there is none.
std::string CurrentWindowsFolder();

// <folder of consolux>/state and <folder of consolux>/demo.
std::string DefaultStateFolder();
std::string DemoFolder();

}  // namespace kru::consolux
