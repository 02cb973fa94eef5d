// BoardConfiguration: the installed boards, taken stock of once at
// construction, with the driver's bookkeeping (serial-number map, interface
// files, pixoconf.ini) brought in line with them on the way, under the
// machine-wide BoardMapLock.
//
// The map is pruned and pixoconf.ini written only when the list of
// installed boards was read whole (the count, then every serial number):
// a failed read leaves the entries of the boards not read, and with them
// their names, for the next pass. A count of 0 read without failure is a
// machine without boards. No two boards of one construction share a name:
// a name handed to one board is taken for every board with another serial
// number, and of two boards whose entries hold one name the first in board
// order keeps it while the other is named afresh.
//
// Construction does the whole job; an exception raised inside it (a failed
// allocation) leaves the constructor with the records built so far destroyed,
// while the registry, file and INI changes made before it remain. The object
// owns its records; GetBoards hands out copies.
//
// The serial-number map lives in the driver's registry configuration key
// (HKEY_LOCAL_MACHINE\<driver key>\<CurrentVersion>\Configuration): values
// "sn <serial in lower-case hex>" holding interface names, next to six dialog
// settings that are never touched. The map operations use no state of the
// object; every call opens the keys it needs and closes them before it
// returns. None of them throws except for a failed allocation, and none
// reports a message: a missing driver key, version value or configuration
// key shows only in the results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "boards/board_record.h"

class BoardConfiguration {
public:
    BoardConfiguration();
    virtual ~BoardConfiguration();

    std::vector<BoardRecord> GetBoards() const;

    // True with the entry's text in `name` when the serial entry exists and
    // fits 256 bytes; otherwise false with `name` set to "Null". The registry
    // matches the value name without regard to letter case.
    static bool LookupInterfaceName(uint32_t serialNumber, std::string& name);
    // Writes the serial entry as REG_SZ, creating the configuration key if
    // needed (the driver key and its version value must exist). True when the
    // write succeeded.
    static bool StoreInterfaceName(uint32_t serialNumber, const std::string& name);
    // True when some value of the configuration key, whatever its name or
    // type, holds exactly `name` (case-sensitive). A value too long for the
    // driver's buffers (name over 31 characters, data over 256 bytes) is read
    // whole and takes part like any other.
    static bool IsInterfaceNameInUse(const std::string& name);
    // Deletes every value of the configuration key except the six dialog
    // settings and the entries "sn %x" of the first `count` serial numbers
    // (names compared case-sensitively), raising the host's run flag once for
    // each value it deletes. A value too long for the driver's buffers is
    // judged by its whole name; a name that cannot be read, or that holds a
    // zero byte, is left alone.
    static void PruneSerialMap(const uint32_t* serialNumbers, uint32_t count);

    // Bounds the boards enumerated in one construction; boards past it get
    // no record, but they are installed: their entries stay.
    static constexpr uint32_t kMaxBoards = 50;

    uint32_t boardCount = 0;
    std::vector<BoardRecord> boards;
};

// Sets the host's HKEY_CURRENT_USER\Software\Harnwick\Consolux\UserInterface
// "RunResourceExperts" from 0 to 1, so that the host runs its experts again.
// A missing key or value, a value not 4 bytes long or not 0 is left alone;
// the flag is never created.
void RequestResourceExpertRun();
