// BoardMapLock: the machine-wide lock around the driver's board bookkeeping
// (serial-number map, interface files, pixoconf.ini), so that two hosts, or
// two host processes, refreshing at once never hand one name to two boards.
//
// A named mutex that every user of the machine may wait on and release (its
// security lets Everyone synchronise with it and change its state, nothing
// more), held from construction to destruction. A pass that cannot have it
// within the bound, or whose mutex cannot be opened or made, changes nothing
// that other processes share and says so in one debug line. A mutex whose
// last holder died without releasing it is taken over.
#pragma once

#include <cstdint>

#include "boards/naming_lines.h"  // kWithoutLockLine, the line written without the lock
#include "platform/winapi.h"

class BoardMapLock {
public:
    static constexpr uint32_t kDefaultWaitMilliseconds = 30000;
    static const char kName[];

    explicit BoardMapLock(uint32_t waitMilliseconds = kDefaultWaitMilliseconds);
    ~BoardMapLock();
    BoardMapLock(const BoardMapLock&) = delete;
    BoardMapLock& operator=(const BoardMapLock&) = delete;

    bool held() const { return held_; }

private:
    UniqueKernelHandle mutex_;
    bool held_ = false;
};
