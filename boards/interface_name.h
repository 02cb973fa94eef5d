// How the driver's bookkeeping spells a board's names: the map entry of a
// serial number and the interface file of an interface name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// "sn %x": the name of a board's serial entry (lower-case hexadecimal, no
// leading zeros).
std::string SerialValueName(uint32_t serialNumber);

// "<name>.iid": the interface file of an interface name.
std::string InterfaceFileName(const std::string& name);

// The interface name a record's interface name stands for: "img0.iid" (a
// board whose file opened) gives img0, a bare "img1" itself.
std::string InterfaceNameOf(const std::string& recorded);

// True when the recorded interface name is a file name ("<name>.iid"): the
// board's interface file opened in the pass that recorded it.
bool IsInterfaceFileName(const std::string& recorded);

// True when a file of the data folder is an interface file: its name ends in
// ".iid" in any letter case, as the folder opens names on Windows.
bool IsInterfaceFileOnDisk(const std::string& fileName);
