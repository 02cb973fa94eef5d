// The folder of interface and camera files (PIXO_DATA_DIR, else "PIXO"
// below the Windows directory) and the names that may be opened in it.
#pragma once

#include <string>

#include "drivers/common/ini_cache.h"

namespace kru::drivers {

// A bare file name: not empty, at most 255 bytes, no path separator ('/' or
// '\\'), no drive (':'), no "..", no control character and no device name
// (CON, NUL, COM1, ...), so that it names a file inside the folder and
// nothing else.
bool IsPlainFileName(const char* name);

// The native path of the named file in the data folder, or "" when the name
// is not plain or the folder cannot be found. The name is found without
// regard to letter case, as on Windows: "IMG0.iid" opens img0.iid.
std::string DataFilePath(const char* name);

// The parsed files of the data folder, kept while they do not change.
IniFileCache& DataFiles();

}  // namespace kru::drivers
