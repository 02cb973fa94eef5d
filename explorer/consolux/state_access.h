// How consolux commands share one state folder. Every command holds the
// folder's lock (consolux.lock) while it runs: reset exclusively, every other
// command shared, so that a reset waits for the commands running on the
// folder and they for it, and never does one see a half-seeded machine.
// Refreshes share it and run side by side: the module's own board map lock
// is what orders them.
#pragma once

#include <memory>

#include "explorer/consolux/state_folder.h"
#include "explorer/launch/file_lock.h"

namespace kru::consolux {

enum class StateAccess {
    kShared,     // every command but reset: the folder must be a state folder
    kExclusive,  // reset: a new or empty folder (made when missing) or a state folder
};

// Takes the state folder's lock, waiting as long as it is held the other
// way; onWait is called once before a wait. Refuses (std::runtime_error,
// nothing written) a folder the access may not use, as StateFolder::Check
// and RequireSeedable say.
std::unique_ptr<kru::launch::FileLock> LockState(const StateFolder& state, StateAccess access,
                                                 const kru::launch::FileLock::WaitNote& onWait);

// Copies what a refresh of the state folder reads into copy's folder (a new
// one) for a dry run, as one consistent machine while refreshes may run on
// it: natively under the hive's lock and the board map lock, which every
// writer of the registry and of the board bookkeeping holds (once their lock
// files are there: a dry run makes no file in the state folder), each
// waited for as the module and the registry wait for them (the hive's at
// most KRU_REGISTRY_LOCK_WAIT_MS), with a line before the wait; under Wine
// the system registry's lock of the caller already keeps the other hosts
// out. What is copied: the board list, the hive and its log, the database
// document, windows/pixoconf.ini, the interface files of data/ and the
// camera files they name (a link as a link); a file that is not there is
// skipped. Activates state. Throws std::runtime_error naming what failed.
void CopyStateForDryRun(const StateFolder& state, const StateFolder& copy);

}  // namespace kru::consolux
