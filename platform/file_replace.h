// Replacing a file as one step: the new content is written beside the target
// and then renamed over it, so that a reader sees the old file or the new one,
// never a half-written one.
#pragma once

#include <string>

// Renames the file at `from` over `to` (replacing an existing `to`). Both are
// native paths. False when the rename fails; `from` is then left in place for
// the caller to remove.
bool KruReplaceFile(const std::string& from, const std::string& to);

// Writes `contents` to a new file beside `path`, flushes it to the disk and
// renames it over `path`. Every writer that replaces a file goes through it.
// False when any step fails; the old file at `path` is then untouched and the
// new file is removed.
bool KruWriteFileReplacing(const std::string& path, const std::string& contents);
