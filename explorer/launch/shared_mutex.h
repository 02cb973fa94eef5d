// A named mutex that every user of the machine may wait on and release, as
// the module makes its board map lock (boards/board_map_lock.cpp): opened
// when another process made it, else made with a security descriptor that
// lets everyone wait. For the hosts' own machine-wide locks.
#pragma once

#include "platform/winapi.h"

namespace kru::launch {

// The mutex, or an empty owner when it can neither be opened nor made.
UniqueKernelHandle OpenSharedMutex(const char* name);

}  // namespace kru::launch
