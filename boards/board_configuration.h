// TakeStockOfBoards: one pass's board steps, in the order and by the rules
// of docs/board-names.md; BoardConfiguration, the boards it entered.
#pragma once

#include <cstdint>
#include <vector>

#include "boards/board_record.h"

struct BoardConfiguration {
    std::vector<BoardRecord> GetBoards() const { return boards; }

    // Bounds the boards enumerated in one pass; boards past it get no
    // record, but they are installed: their entries stay.
    static constexpr uint32_t kMaxBoards = 50;

    uint32_t boardCount = 0;          // as imgGetNumBoards reported it
    std::vector<BoardRecord> boards;  // the boards kept, in board order
};

BoardConfiguration TakeStockOfBoards();

class MapModel;
class MapWriter;

// Step 4: deletes the values the model prunes for the installed boards, in
// the registry's order, after raising the host's flag once (every value
// deleted would raise it; the registry ends the same). A value that cannot
// be deleted is left for the next pass, and so is every value when the
// flag's own calls failed (the next pass raises it and deletes them).
void PruneMap(MapModel& model, const std::vector<uint32_t>& installed, MapWriter& writer);
