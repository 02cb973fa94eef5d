// The module's naming decisions replayed over the machine as consolux read
// it before a refresh (the map, the data folder's interface files, the last
// pass's pixoconf.ini), with the module's own naming code: the name each
// board gets and why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "boards/board_names.h"
#include "explorer/consolux/machine_view.h"

namespace kru::consolux {

// A board as the refresh entered it, in the module's order.
struct ReplayBoard {
    uint32_t serial = 0;
    uint32_t modelCode = 0;
};

// The conditions of the pass the module told in its debug lines.
struct ReplayPass {
    bool mapRead = true;  // no line said the map could not be read
    bool locked = true;   // no line said the pass went on without the lock
};

// The pass's conditions from the module's lines.
ReplayPass PassOfLines(const std::vector<std::string>& debugLines);

// One BoardName a board, in the order of boards.
std::vector<BoardName> ReplayNames(const MachineView& before, const std::vector<ReplayBoard>& boards,
                                   const ReplayPass& pass);

}  // namespace kru::consolux
