// Replacing a file as one step: the new content is written beside the target
// and then renamed over it, so that a reader sees the old file or the new one,
// never a half-written one.
//
// The new file is made under an unpredictable name ("<target>.kru-<process
// id>-<random>.new"), created new and exclusive and never through a link,
// given the mode of the file it replaces, flushed to disk, renamed over the
// target, and the folder is synced. A target that is a symbolic link (or
// anything but a regular file) is refused rather than followed, so a link
// planted in a folder cannot send a write elsewhere.
#pragma once

#include <string>

namespace kru::platform {

// Renames the file at `from` over `to` (replacing an existing `to`). Both are
// native paths. False when the rename fails; `from` is then left in place for
// the caller to remove.
bool RenameReplacing(const std::string& from, const std::string& to);

// Writes `contents` to a new file beside `path` and renames it over `path`.
// False when any step fails; the old file at `path` is then untouched, the
// new file is removed, and `why` (when given) is set to one line naming the
// file and the system's reason.
bool WriteFileReplacing(const std::string& path, const std::string& contents, std::string* why = nullptr);

// Creates a new, empty file beside `path`, named and made as the new files
// of WriteFileReplacing, for a run's own temporary file (a log, say), and
// returns its name; "" when that fails (`why` then says which file and why).
// The caller removes it; RemoveStaleReplacements clears it once the
// process is gone.
std::string CreateTemporaryFile(const std::string& path, std::string* why = nullptr);

// Whether `name` (a bare file name) is a new file of WriteFileReplacing,
// or of the writers before it ("<target>.new<pid>-<n>", "<target>.<pid>.new"),
// and if so the id of the process that made it.
bool IsReplacementName(const std::string& name, unsigned long* processId = nullptr);

// Removes from `folder` (not below it) the new files that a writer left when
// it was killed: those named as above whose process is gone. Returns how many
// were removed.
int RemoveStaleReplacements(const std::string& folder);

}  // namespace kru::platform
