// Which process made a leftover: the id a file or folder name carries, and
// whether that process is still there.
#pragma once

namespace kru::platform {

unsigned long CurrentProcessId();

// True only when no process with that id runs any more; a process that runs,
// or one that cannot be asked about, is not gone.
bool ProcessIsGone(unsigned long id);

}  // namespace kru::platform
