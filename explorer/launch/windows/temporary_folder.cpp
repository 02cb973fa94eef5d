/*
 * Creates a folder with a unique name under the system's temporary path and deletes it with
 * everything inside when the object is destroyed. The name carries the creating process's id,
 * which is what lets ClearStale find folders left behind by processes that have since gone. Both
 * routes delete through RemoveTree, which ignores failures, so a file that cannot be deleted stays
 * behind along with the folders above it.
 */
#include "explorer/launch/temporary_folder.h"

#include "platform/process.h"
#include "platform/winapi.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>

namespace kru::launch {

namespace {

void RemoveTree(const std::string& folder);

// Everything in the folder; its search is closed when this returns, before
// the folder itself goes.
void RemoveEntries(const std::string& folder) {
    WIN32_FIND_DATAA found;
    const UniqueFindHandle search(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (search) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string child = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // A link to a folder goes, not what it points at.
                RemoveDirectoryA(child.c_str());
            } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // DeleteFileA refuses a read-only file, so the attributes are reset first.
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(search.get(), &found));
    }
}

void RemoveTree(const std::string& folder) {
    // RemoveDirectoryA takes only an empty folder, so the contents go first.
    RemoveEntries(folder);
    RemoveDirectoryA(folder.c_str());
}

// GetTempPathA gives 0 on failure and the needed size when the buffer is too small. A good result
// ends in a backslash, so callers append a name directly.
std::string Base() {
    char base[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length > MAX_PATH) return std::string();
    return std::string(base, length);
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
    const std::string base = Base();
    if (base.empty()) throw std::runtime_error("no temporary folder");
    // Shared by the whole process: two folders made within one tick still get different names.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = base + "kru-" + std::to_string(platform::CurrentProcessId()) + "-" +
                                      std::to_string(GetTickCount()) + "-" + std::to_string(counter++);
        // Creation fails if the name exists, so success means this object made the folder.
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TemporaryFolder::~TemporaryFolder() { RemoveTree(path_); }

int TemporaryFolder::ClearStale() {
    const std::string base = Base();
    if (base.empty()) return 0;
    WIN32_FIND_DATAA found;
    const UniqueFindHandle search(FindFirstFileA((base + "kru-*").c_str(), &found));
    if (!search) return 0;
    int removed = 0;
    do {
        const unsigned long owner = OwnerOf(found.cFileName);
        // In this loop, continue still runs FindNextFileA, so skipping moves on to the next match.
        if (owner == 0 || owner == platform::CurrentProcessId()) continue;
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (!platform::ProcessIsGone(owner)) continue;
        RemoveTree(base + found.cFileName);
        ++removed;
    } while (FindNextFileA(search.get(), &found));
    return removed;
}

}  // namespace kru::launch
