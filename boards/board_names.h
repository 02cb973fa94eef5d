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
#include "boards/last_interface_record.h"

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

// Why a board has the name it has in this pass.
enum class NameReason {
    kStored,          // its entry held the name and the name's interface file opened
    kTakenBack,       // no usable entry: the last pass's record gave the name back
    kHeldByAnother,   // its entry held a name an earlier board of the pass has: named afresh
    kFileDidNotOpen,  // its entry held a name whose interface file did not open: named afresh
    kNoEntry,         // no usable entry (none, or too long for the driver): the first free name
    kMapUnknown,      // the map could not be read: a name of this pass only
    kLockNotHeld,     // without the board map lock: a name of this pass only
};

// A board's name for this pass.
struct BoardName {
    // "<stored name>.iid" when the board's interface file opened, else the
    // bare name found for it.
    std::string interfaceName;
    // The name to store in the board's entry, when the pass gave it one.
    std::optional<std::string> store;
    NameReason reason = NameReason::kNoEntry;
};

// A board the pass read, with its interface type bits (0 when unknown).
struct InstalledBoard {
    uint32_t serialNumber = 0;
    uint32_t interfaceType = 0;
};

// What an interface file records of the board it belongs to.
struct InterfaceFileOwner {
    uint32_t interfaceType = 0;  // the file's type bits
    uint32_t serialNumber = 0;
};

// True when the file records an installed board other than serialNumber:
// its serial number is that board's and its type bits share one with the
// board's interface type (only then does a pass write the number there).
bool RecordsAnotherBoard(const InterfaceFileOwner& owner, uint32_t serialNumber,
                         const std::vector<InstalledBoard>& installed);

// What the namer wants of an interface file it has opened.
enum class FileUse {
    kUpdate,               // the board's own: bring its serial number up to date
    kUpdateUnlessAnother,  // the same, unless it records another installed board
    kInspect,              // only whether it records another installed board; nothing written
};
enum class FileOpen { kOpened, kNotOpened, kRecordsAnother };

// Opens an interface file (named "<name>.iid") for the board once and does
// with it what `use` asks: kRecordsAnother (nothing written) when `use` is
// not kUpdate and RecordsAnotherBoard says so.
using OpenInterfaceFile =
    std::function<FileOpen(const InstalledBoard& board, const std::string& fileName, FileUse use)>;

// Whether the namer may hand out names that last: with the board map lock,
// or for this pass only.
enum class MapAccess { kLocked, kNotLocked };

// Names the boards of one pass, one after another in board order, over a
// model it changes (every board's name counts as stored before the next
// board is named).
//
// In a map known whole: a board keeps the name its entry holds when its file
// opens and no earlier board of the pass holds that name (of two entries
// holding one name, the first in board order keeps it); otherwise it is
// given the first "img<n>" that no value holds, no other board of the pass
// was given and whose interface file records no other installed board (a
// file that does not open first frees the entry's name, so the search may
// give it back). A name stored before the pass thereby always outranks one
// handed out in it. Before any board is named, TakeBack gives the boards
// without a usable entry the names the last pass's record holds for them.
//
// In a map not known: no file is opened and nothing is to be stored; every
// board is given, for this pass, the first "img<n>" that no value read holds
// and no other board of the pass was given.
class BoardNamer {
public:
    // installed: every board the pass read, those it enters among them.
    BoardNamer(MapModel& model, std::vector<InstalledBoard> installed, MapAccess access, OpenInterfaceFile openFile);
    BoardNamer(const BoardNamer&) = delete;
    BoardNamer& operator=(const BoardNamer&) = delete;

    // True when TakeBack could give one of these boards a name: the map is
    // known, the lock held, and one of them has no usable entry.
    bool WantsRecord(const std::vector<uint32_t>& serialNumbers) const;
    // Gives every board of serialNumbers without a usable entry, in board
    // order, the name `record` holds for it, when no value holds the name,
    // no other board of the pass has it and its interface file, if one
    // opens, records no other installed board (kUpdateUnlessAnother: the
    // file is brought up to date in the same opening). Its entry is to be
    // stored again.
    void TakeBack(const std::vector<uint32_t>& serialNumbers, const LastInterfaceRecord& record);

    BoardName Name(uint32_t serialNumber);

private:
    bool TakenByAnother(const std::string& name, uint32_t serialNumber) const;
    std::string FreeName(uint32_t serialNumber);
    void Hand(const std::string& name, uint32_t serialNumber);
    FileOpen Open(uint32_t serialNumber, const std::string& fileName, FileUse use);

    MapModel& model_;
    const std::vector<InstalledBoard> installed_;
    const MapAccess access_;
    const OpenInterfaceFile openFile_;
    // Folded names handed out in this pass and the serial number each went
    // to: a serial number reported twice finds its own name free again.
    std::unordered_map<std::string, uint32_t> handed_;
    // The names taken back, by serial number.
    std::unordered_map<uint32_t, BoardName> takenBack_;
    // Folded file names found recording another board than the serial
    // number's: a board opens no such file twice.
    std::unordered_map<std::string, uint32_t> othersFiles_;
};
