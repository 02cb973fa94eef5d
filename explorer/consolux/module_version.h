// The version a module file carries, read from the file without loading it:
// the version resource of a Windows DLL (its fixed file version) or the
// .kru_version section of a native module ("ktPIXOe.kre 1.2.3").
#pragma once

#include <optional>
#include <string>

namespace kru::consolux {

// "1.2.3" (a version resource's fourth part shown only when it is not 0).
// Nothing when the file is neither form or carries no version. Throws
// std::runtime_error naming the file when it is no regular file or cannot
// be opened.
std::optional<std::string> ReadModuleVersion(const std::string& path);

// What `consolux --version` prints: consolux's version, the module's and
// its file, and a line saying so when the two differ or the module carries
// none or is not there.
std::string VersionText(const std::string& modulePath);

}  // namespace kru::consolux
