// A machine of many boards for timing refreshes: the board list, the data
// folder with interface and camera files, the Windows folder, the registry
// hive and the debug log, all in one fresh temporary folder and pointed to
// through the stand-ins' environment variables for the owner's lifetime (the
// old values come back at destruction).
//
// Every board is a four-channel PIXO PCI-2410 (model code 0) whose interface
// file img<k>.iid exists, records the board's own serial number (so a known
// board never saves it) and names an existing camera on every channel.
//
// The constructor and ResetRegistry throw std::runtime_error when a file
// cannot be written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "explorer/launch/scoped_env.h"
#include "tests/support/scratch_folder.h"

namespace kru::bench {

struct BenchMachineShape {
    unsigned boards = 1;
    // The map already holds "sn <serial>" = "img<k>" for every board (each
    // name is found), or holds no board entry (each name is searched).
    bool known = false;
    // Values of the configuration key besides the boards' own entries: the
    // six dialog settings and, beyond them, entries of boards no longer
    // installed, which the refresh prunes.
    unsigned values = 10;
};

class BenchMachine {
public:
    explicit BenchMachine(const BenchMachineShape& shape);
    ~BenchMachine();
    BenchMachine(const BenchMachine&) = delete;
    BenchMachine& operator=(const BenchMachine&) = delete;

    // Puts the hive back to the seed as a new file, as another process
    // would, so the registry layer reads it afresh at its next call.
    void ResetRegistry() const;

    const std::string& folder() const { return folder_.path(); }
    std::string DebugLog() const { return folder_.File("debug.log"); }

    static uint32_t SerialOf(unsigned board) { return 0x00B00000u + board; }

private:
    kru::test::ScratchFolder folder_;
    std::string seed_;
    kru::launch::ScopedEnv environment_;
};

// The registry seed of a machine, REGEDIT4 text.
std::string BenchRegistrySeed(const BenchMachineShape& shape);

}  // namespace kru::bench
