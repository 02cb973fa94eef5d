// The serial number recorded in an opened interface file, brought up to date
// for the board the file belongs to.
#pragma once

#include <cstdint>
#include <optional>

#include "boards/board_names.h"
#include "platform/pixocfm.h"

// Writes serialNumber into the file's description when the file is readable,
// has a description, shares a type bit with interfaceType and records another
// serial number; for interface types 0x1 to 0x10 also into the secondary
// block's copy, when the file has that block. True when the description
// changed and the file wants saving. Never throws; the file stays the
// caller's.
bool SetInterfaceFileSerial(InterfaceFile* file, uint32_t serialNumber, uint32_t interfaceType);

// The type bits and serial number the file's description records, or
// nullopt when the file is not readable or has no description.
std::optional<InterfaceFileOwner> InterfaceFileOwnerOf(InterfaceFile* file);
