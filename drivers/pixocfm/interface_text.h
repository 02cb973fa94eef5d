// The fields of an interface file that the library owns, between the INI
// text and the driver's structures:
//   [interface] type, serial, serial_copy (0 when absent)
//   [channel0] .. [channel3] camera (at most 63 bytes)
// Every other section, key and comment belongs to whoever wrote the file.
#pragma once

#include "drivers/common/ini_text.h"
#include "platform/pixocfm.h"

namespace kru::drivers {

// Fills the type, serial number, camera name slots and the secondary block's
// serial copy; the pointers are left alone. False when [interface], its type
// or its serial is missing, a number does not parse or a camera name is too
// long; the structures are then unchanged.
bool ReadInterfaceFields(const IniDocument& document, InterfaceDescription& description, InterfaceSecondary& secondary);

// Writes the owned fields into the document. serial_copy and camera keys are
// added only when they are non-zero / non-empty. False, with the document
// unchanged, when a camera slot is not NUL-terminated within its 64 bytes or
// holds text an INI value cannot carry.
bool WriteInterfaceFields(const InterfaceDescription& description, const InterfaceSecondary& secondary,
                          IniDocument& document);

// "channel0" .. "channel3".
std::string ChannelSection(int channel);

}  // namespace kru::drivers
