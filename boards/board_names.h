// The naming decisions of a pass, over the map as the pass read it (no
// registry call here): which values pruning deletes, which boards keep the
// names their entries hold, and which name a board without one is given.
//
// Names compare as Windows compares file names, without regard to letter
// case: img0 and IMG0 are one name (they open one interface file).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "boards/board_map.h"

// The map as this pass knows it: the values read, changed as the pass
// decides to change the registry.
class MapModel {
public:
    explicit MapModel(BoardMap map);

    // True when the map was read whole, so that what it holds may be taken
    // for known.
    bool known() const { return read_ == MapRead::Whole; }

    // The values pruning deletes when these boards are installed, in the
    // registry's order: every value but the six dialog settings and the
    // installed boards' entries (value names compared without regard to
    // letter case, as the registry compares them). They leave the model.
    std::vector<std::string> Prune(const std::vector<uint32_t>& installed);

    // The name the board's entry holds: the value "sn %x" of its serial
    // number (letter case aside) with data that fits the driver's 256-byte
    // buffer.
    std::optional<std::string> StoredName(uint32_t serialNumber) const;
    // True when some value, whatever its name or type, holds the name.
    bool Holds(const std::string& name) const;
    // The board's entry now holds `name` (a store, or "" for an emptied one).
    void SetEntry(uint32_t serialNumber, const std::string& name);

private:
    void Hold(const std::string& text, int change);

    MapRead read_;
    std::vector<MapValue> values_;
    std::vector<bool> gone_;                           // pruned, by index
    std::unordered_map<std::string, size_t> entries_;  // folded value name -> index
    std::unordered_map<std::string, unsigned> held_;   // folded text -> values holding it
};

// A board's name for this pass.
struct BoardName {
    // "<stored name>.iid" when the board's interface file opened, else the
    // bare name found for it.
    std::string interfaceName;
    // The name to store in the board's entry, when the pass gave it one.
    std::optional<std::string> store;
};

// Opens the board's interface file (named "<name>.iid") and does with it what
// the pass does; false when the file does not open.
using OpenInterfaceFile = std::function<bool(const std::string& fileName)>;

// Names the boards of one pass, one after another in board order, over a
// model it changes (every board's name counts as stored before the next
// board is named).
//
// In a map known whole: a board keeps the name its entry holds when its file
// opens and no earlier board of the pass holds that name (of two entries
// holding one name, the first in board order keeps it); otherwise it is
// given the first "img<n>" that no value holds and no other board of the
// pass was given (a file that does not open first frees the entry's name, so
// the search may give it back). A name stored before the pass thereby always
// outranks one handed out in it.
//
// In a map not known: no file is opened and nothing is to be stored; every
// board is given, for this pass, the first "img<n>" that no value read holds
// and no other board of the pass was given.
class BoardNamer {
public:
    explicit BoardNamer(MapModel& model) : model_(model) {}
    BoardNamer(const BoardNamer&) = delete;
    BoardNamer& operator=(const BoardNamer&) = delete;

    BoardName Name(uint32_t serialNumber, const OpenInterfaceFile& openFile);

private:
    bool TakenByAnother(const std::string& name, uint32_t serialNumber) const;
    std::string FreeName(uint32_t serialNumber) const;
    void Hand(const std::string& name, uint32_t serialNumber);

    MapModel& model_;
    // Folded names handed out in this pass and the serial number each went
    // to: a serial number reported twice finds its own name free again.
    std::unordered_map<std::string, uint32_t> handed_;
};
