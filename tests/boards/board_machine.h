// A machine for the board enumeration: the board list, the data folder with
// its interface files, the Windows directory and the driver's registry map,
// each fresh for the test and pointed to through the environment the stand-in
// drivers read. The environment is put back when the machine goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "explorer/launch/scoped_env.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scratch_registry.h"
#include "registry_values.h"

namespace kru::test {

struct BoardEntry {
    uint32_t serial;
    uint32_t pciId;
    uint32_t revision = 1;
    std::string fail;  // the board list's "fail" key: "revision", "serial", ...
};

struct InterfaceFileState {
    uint32_t type;
    uint32_t serial;
    uint32_t serialCopy;

    bool operator==(const InterfaceFileState& other) const {
        return type == other.type && serial == other.serial && serialCopy == other.serialCopy;
    }
};
std::ostream& operator<<(std::ostream& out, const InterfaceFileState& state);

class BoardMachine {
public:
    BoardMachine();
    ~BoardMachine();
    BoardMachine(const BoardMachine&) = delete;
    BoardMachine& operator=(const BoardMachine&) = delete;

    // Writes the board list; `bus` is the text of an optional [bus] section.
    void SetBoards(const std::vector<BoardEntry>& boards, const std::string& bus = "");
    // The driver key with version "2.1" and its configuration key holding
    // `values`.
    void SetMap(const RegValues& values);
    std::optional<RegValues> Map() const;
    void SetFlag(uint32_t value);
    std::optional<RegValues> Flag() const;

    void WriteInterfaceFile(const std::string& name, const InterfaceFileState& state);
    // Through the configuration-file library, as the module reads it.
    std::optional<InterfaceFileState> ReadInterfaceFile(const std::string& name) const;
    // The files of the data folder, sorted.
    std::vector<std::string> DataFiles() const;
    // Bytes and identity (inode) of a data file: a save replaces the file.
    std::string FileIdentity(const std::string& name) const;

    // The tag=value items of [LastInterface] in pixoconf.ini, blanks around
    // '=' dropped; nullopt when the file is not there.
    std::optional<std::vector<std::string>> LastInterface() const;

    std::string root() const { return folder_.path(); }
    std::string dataDir() const { return folder_.File("data"); }
    std::string windowsDir() const { return folder_.File("windows"); }

private:
    kru::test::ScratchRegistry registry_;
    kru::test::ScratchFolder folder_;
    kru::launch::ScopedEnv environment_;
};

}  // namespace kru::test
