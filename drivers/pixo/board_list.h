// The board list of the board-access stand-in: INI text with [board0],
// [board1], ... in board-index order and an optional [bus] section.
//
// Board keys: serial, pciid, revision (decimal or 0x hexadecimal) and fail, a
// list of count/serial/pciid/revision separated by blanks or commas naming the
// calls that fail for that board ("count" fails the count query). [bus] keys:
// count (the count reported; default the number of boards) and fail = count.
// Unknown sections, keys and fail words, a gap in the board numbers and a
// number that does not fit 32 bits make the list unparsable.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "drivers/common/ini_text.h"

namespace kru::drivers {

struct StandInBoard {
    std::optional<uint32_t> serial;  // a missing key fails its call
    std::optional<uint32_t> pciId;
    std::optional<uint32_t> revision;
    bool failSerial = false;
    bool failPciId = false;
    bool failRevision = false;
};

struct BoardList {
    std::vector<StandInBoard> boards;  // by board index
    uint32_t count = 0;                // what the count query reports
    bool failCount = false;

    // The first board reporting this serial number, or null.
    const StandInBoard* FindBySerial(uint32_t serialNumber) const;
};

// False when the document is not a board list; `list` is then unchanged.
bool ParseBoardList(const IniDocument& document, BoardList& list);

}  // namespace kru::drivers
