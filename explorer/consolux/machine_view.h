// What the host reads of a machine, before and after a refresh, to tell
// what the refresh changed: the driver's configuration key (the serial-
// number map and the dialog settings), the host's run flag, pixoconf.ini,
// the files of the data folder and the database objects.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "explorer/consolux/state_folder.h"
#include "explorer/database/database.h"
#include "platform/reg_text.h"

namespace kru::consolux {

extern const char kDriverKey[];    // HKEY_LOCAL_MACHINE\SOFTWARE\...\KT-PIXO for Windows 95/NT
extern const char kHostFlagKey[];  // HKEY_CURRENT_USER\Software\...\Consolux\UserInterface
extern const char kHostFlagValue[];

struct MachineView {
    // The configuration key's path, empty when the driver key or its
    // version value is missing; its values as registry-editor text, by name.
    std::string configurationKey;
    std::map<std::string, std::string> configuration;      // "\"sn a1b2c3\"" -> "\"img0\""
    std::vector<kru::regtext::Value> configurationValues;  // the same values as read, in the registry's order
    std::optional<std::string> hostFlag;                   // "dword:00000001"; nullopt when absent
    std::optional<std::string> pixoconf;                   // the file's text; nullopt when absent
    std::map<std::string, std::string> dataFiles;          // file name -> bytes (*.iid), size and digest (others)
    std::optional<std::string> databaseDocument;           // size and digest; nullopt when absent
    std::vector<kru::host::ObjectView> objects;            // the host's objects, by creation order
};

// Reads the current registry, the Windows folder's pixoconf.ini and the
// state folder's data folder and database document; objects are given (the
// host's, which may not be committed). Throws std::runtime_error when a
// file that is there cannot be read.
MachineView ReadMachine(const StateFolder& state, std::vector<kru::host::ObjectView> objects);

}  // namespace kru::consolux
