// A state folder's registry.reg and the registry the module runs against.
// Natively the file is the hive itself; where the registry is the system's
// (Wine), the file's keys under the module's roots are carried into it
// before a command and back after, through the wide registry calls, so that
// nothing is lost on the way: characters code page 1252 lacks, the file's
// form, and the keys of the file outside those roots, which stay in the file
// as they were and never enter the shared registry.
#pragma once

#include <string>
#include <vector>

namespace kru::consolux {

// Makes hive the registry file of a machine seeded from machineHive: its
// text as it is, in its form and with every character (a "[-key]" or
// "name"=- entry, which a hive has no use for, is dropped and the rest
// written in the file's form). Throws std::runtime_error when the machine's
// file does not parse or the hive cannot be written.
void SeedRegistryFile(const std::string& machineHive, const std::string& hive);

// The system's registry: deletes the subtrees at roots and stores there the
// keys of hive under them (none when there is no hive). Throws
// std::runtime_error naming the file or key that failed.
void LoadRegistryFile(const std::string& hive, const std::vector<std::string>& roots);

// The system's registry: writes hive back with the subtrees at roots as the
// registry holds them now, in the file's form (REGEDIT4 for a new file), the
// file's other keys kept as they were and where they were. Throws
// std::runtime_error naming the file or key that failed.
void SaveRegistryFile(const std::string& hive, const std::vector<std::string>& roots);

}  // namespace kru::consolux
