// UniqueFd: the owner of one C runtime file descriptor, -1 when empty,
// closed with close (_close on Windows).
#pragma once

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform/unique_handle.h"

struct FdTraits {
    using Handle = int;
    static int InvalidValue() noexcept { return -1; }
    static bool Free(int fd) noexcept {
#ifdef _WIN32
        return _close(fd) == 0;
#else
        return ::close(fd) == 0;
#endif
    }
};
using UniqueFd = UniqueHandle<FdTraits>;
