// The driver's serial-number map in the registry, read once a pass and
// changed through one opening of its key.
//
// The map lives in the driver's configuration key, below HKEY_LOCAL_MACHINE
// "<driver key>\<CurrentVersion>\Configuration": values "sn <serial in
// lower-case hex>" holding interface names, next to six dialog settings that
// are never touched. Nothing here throws except for a failed allocation, and
// nothing reports a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/winapi.h"

// One value of the configuration key, read whole: its whole name and its
// data as text (up to the first zero byte, or all of it when a writer left
// the terminator out).
struct MapValue {
    std::string name;
    std::string text;
    DWORD dataSize = 0;  // as the registry reported it
};

enum class MapRead {
    // Every value was read, as many as the key reported (a read cut short
    // by another program's change is read again once), or the map is not
    // there (no driver key, no CurrentVersion, no configuration key twice, a
    // key path over the driver's 256 bytes): then it is an empty map.
    Whole,
    // A registry call failed for another reason (RegQueryInfoKeyA
    // included: without the count no read can be told whole), or the values
    // ended before the count twice: the values hold what was read before
    // it, and the pass may not take the map for known.
    Failed,
};

struct BoardMap {
    MapRead read = MapRead::Whole;
    // The configuration key's path below HKEY_LOCAL_MACHINE; empty when the
    // driver key or its version cannot be reached, so that nothing can be
    // stored.
    std::string configurationPath;
    std::vector<MapValue> values;  // in the registry's order
};

// Reads the configuration key through the driver key's version value:
// opens the driver key, queries the version, opens the configuration key,
// asks it for its count of values and enumerates every value whole.
BoardMap ReadBoardMap();

// The configuration key opened for changing on the first change and closed
// when the writer goes. A failed opening is tried again at the next change.
class MapWriter {
public:
    explicit MapWriter(std::string configurationPath);
    MapWriter(const MapWriter&) = delete;
    MapWriter& operator=(const MapWriter&) = delete;

    // True when the value was deleted.
    bool Delete(const std::string& valueName);
    // Writes the serial entry as REG_SZ with its zero byte, creating the
    // configuration key when it is missing. True when the write succeeded.
    bool Store(uint32_t serialNumber, const std::string& name);

private:
    bool Open();

    std::string path_;
    UniqueHkey key_;
};

enum class FlagRequest {
    kRaised,
    // Nothing to raise: the key or the value is not there, the value is not
    // 4 bytes long or not 0.
    kLeftAlone,
    // One of the calls failed otherwise: whether the host would run its
    // experts again is not known.
    kFailed,
};

// Sets the host's HKEY_CURRENT_USER\Software\Harnwick\Consolux\UserInterface
// "RunResourceExperts" from 0 to 1, so that the host runs its experts again.
// A missing key or value, a value not 4 bytes long or not 0 is left alone;
// the flag is never created.
FlagRequest RequestResourceExpertRun();
