// BoardConfiguration: the installed boards of one pass, and
// TakeStockOfBoards, the one function that runs the pass's board steps in
// the order docs/board-names.md gives them:
//
//  1. count the boards and read their serial numbers;
//  2. take the machine-wide BoardMapLock;
//  3. read the serial-number map once, whole (board_map.h);
//  4. prune the entries of boards no longer installed (when the board list
//     and the map were read whole and the lock is held);
//  5. read every board's identifiers, then name the boards (board_names.h):
//     first the boards without a usable entry take back the names of the
//     last pass's record (pixoconf.ini), then each keeps its stored name or
//     is given a free one, its interface file brought up to date and a new
//     name stored as it goes;
//  6. write pixoconf.ini's "LastInterface" section.
//
// What a pass may change depends on what it knows. Without the lock, or with
// a map whose read failed for another reason than "not there", nothing
// shared changes: no entry is pruned, stored or emptied, no interface file
// is saved, pixoconf.ini is not written; with a failed read no interface
// file is opened either, and every board is entered under a name of its own
// for this pass (the next clean pass restores the names from the untouched
// map). Without a whole board list (a failed count or serial read) nothing is
// pruned and pixoconf.ini is not written: the boards not read keep their
// entries, and with them their names. No two boards of one pass share a
// name.
//
// An exception raised inside (a failed allocation) leaves TakeStockOfBoards;
// the registry, file and INI changes made before it remain.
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
