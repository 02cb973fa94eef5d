// A machine for refreshing through the built module, as a host does: the
// board list, data folder, Windows folder and registry of one test, the
// module loaded by its export, and what a refresh leaves behind.
//
// The machine points the stand-ins' environment at its scratch folder and
// puts the variables back when it goes. Save() keeps the registry keys the
// module uses, every data file and the board list; Restore() brings them
// back exactly, so every run of a sweep starts from the same machine.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "explorer/database/database.h"
#include "explorer/launch/debug_monitor.h"
#include "explorer/launch/module_host.h"
#include "explorer/launch/scoped_env.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scratch_registry.h"

namespace kru::test {

// One board of the list: its serial number and model code.
struct MachineBoard {
    uint32_t serial;
    uint32_t code;
    std::string extra;  // further lines of its section, e.g. "fail = revision\n"
};

class RefreshMachine {
public:
    // registrySeed: REGEDIT4 text stored into a fresh registry.
    explicit RefreshMachine(const std::string& registrySeed);
    ~RefreshMachine();
    RefreshMachine(const RefreshMachine&) = delete;
    RefreshMachine& operator=(const RefreshMachine&) = delete;

    void SetBoards(const std::vector<MachineBoard>& boards, const std::string& bus = "");
    void WriteBoardList(const std::string& text);
    void WriteData(const std::string& name, const std::string& text);
    std::string ReadData(const std::string& name) const;
    void RemoveData(const std::string& name);

    void Save();
    void Restore();

    // The canonical text of the module's registry keys.
    std::string Registry() const;
    std::string File(const std::string& name) const { return folder_.File(name); }
    std::string HivePath() const { return registry_.HivePath(); }

private:
    std::map<std::string, std::string> DataFiles() const;

    kru::test::ScratchRegistry registry_;
    kru::test::ScratchFolder folder_;
    kru::launch::ScopedEnv environment_;
    std::vector<std::string> savedRegistry_;  // one export per key
    std::string savedBoards_;
    std::map<std::string, std::string> savedData_;
};

// What one refresh did.
struct RefreshOutcome {
    HRESULT result = S_OK;
    std::vector<std::string> lines;  // debug lines, without their '\n'
    long references = 0;             // host references the module did not give back

    size_t Count(const std::string& line) const;
    // Index of the first such line, or lines.size().
    size_t Find(const std::string& line) const;
};

// The module loaded from the build folder with one expert for the test,
// and the debug lines of each refresh.
class RefreshHost {
public:
    // debugLog: no capture; the module's debug output goes to that file
    // (native), so that a long run holds no growing log of its own.
    explicit RefreshHost(const std::optional<std::string>& debugLog = std::nullopt);
    ~RefreshHost();
    RefreshHost(const RefreshHost&) = delete;
    RefreshHost& operator=(const RefreshHost&) = delete;

    // Empty when the module is there and made an expert; else why not.
    std::string Problem() const { return problem_; }
    // Lends the expert the database for one refresh.
    RefreshOutcome Refresh(kru::host::Database& database);

private:
    kru::launch::ScopedEnv environment_;
    std::unique_ptr<kru::launch::DebugMonitor> monitor_;
    std::unique_ptr<kru::launch::ModuleHost> host_;
    std::string problem_;
};

// An interface object that a pass entered, as the next pass will find it.
struct EnteredBoard {
    uint32_t number = 0;  // the host's object number (not compared)
    uint32_t serial = 0;
    size_t channels = 0;  // committed channel objects it references
    bool committed = false;
    std::string name;  // display name
    bool operator==(const EnteredBoard& other) const {
        return serial == other.serial && channels == other.channels && committed == other.committed &&
               name == other.name;
    }
};
std::ostream& operator<<(std::ostream& out, const EnteredBoard& board);

// The marked interface objects of the database, by serial number; with
// `after`, only those whose object number is above it (made since then).
std::vector<EnteredBoard> EnteredBoards(const kru::host::Database& database, uint32_t after = 0);
// The same as serial and channel count, for passes that may rename a board.
std::vector<std::pair<uint32_t, size_t>> EnteredSerials(const kru::host::Database& database, uint32_t after = 0);
// Every object of the database that is not part of what the passes since
// object number `after` entered, one line each: an object from before
// `after` (a survivor), an interface object without its mark, a channel not
// linked both ways to exactly one marked interface object, a hardware object
// whose interface object is gone, an object of any other type. Empty when
// the database holds exactly the entered boards.
std::vector<std::string> Leftovers(const kru::host::Database& database, uint32_t after);
// The highest object number in the database, 0 when empty.
uint32_t LastObjectNumber(const kru::host::Database& database);

// The four lines of every pass, the failure line and the closing line.
extern const char kStartLine[];
extern const char kRemovingLine[];
extern const char kAddingLine[];
extern const char kAddFailedLine[];
extern const char kFinishedLine[];
extern const char kAddingInterfaceLine[];

}  // namespace kru::test
