// UniqueFolderList: the owner of one folder being listed (opendir), null when
// empty, closed with closedir. POSIX only: Windows lists folders with
// FindFirstFileA (UniqueFindHandle in winapi.h).
#pragma once

#include <dirent.h>

#include "platform/unique_handle.h"

struct FolderListTraits {
    using Handle = DIR*;
    static DIR* InvalidValue() noexcept { return nullptr; }
    static bool Free(DIR* folder) noexcept { return closedir(folder) == 0; }
};
using UniqueFolderList = UniqueHandle<FolderListTraits>;
