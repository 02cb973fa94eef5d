// INI files on disk: read with the size limit of IniDocument, written by
// writing a new file and renaming it over the old one.
#pragma once

#include <limits>
#include <string>

#include "drivers/common/ini_text.h"

namespace kru::drivers {

// Reads at most `limit` bytes of the file at the native path. kNotFound when
// it cannot be opened, kTooLarge when it holds more, kReadError when it is
// not a regular file (a FIFO is never waited on) or a read fails.
IniStatus ReadBoundedFile(const std::string& nativePath, std::size_t limit, std::string& contents);

// Reads and parses the file; `document` changes only on success.
IniParseResult LoadIniFile(const std::string& nativePath, IniDocument& document);

// False when the file could not be replaced, or when its text would exceed
// `limit` (a file read back with that limit); the old file is then
// untouched, and one line on standard error names the file and the reason.
bool SaveIniFile(const std::string& nativePath, const IniDocument& document,
                 std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace kru::drivers
