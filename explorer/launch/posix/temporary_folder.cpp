#include "explorer/launch/temporary_folder.h"

#include "platform/process.h"
#include "platform/unique_folder_list.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <stdexcept>

namespace kru::launch {

namespace {

// Returning 0 keeps the walk going even when one entry cannot be removed.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    return 0;
}

// FTW_DEPTH visits the content before its folder, which must be empty to be removed; FTW_PHYS
// keeps links from being followed.
void RemoveTree(const std::string& folder) { nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

std::string Base() {
    const char* base = std::getenv("TMPDIR");
    return base != nullptr && *base != '\0' ? base : "/tmp";
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
    const std::string base = Base();
    std::string pattern = base + "/kru-" + std::to_string(platform::CurrentProcessId()) + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so pattern is the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        // The folder comes from the environment: name where it came from.
        throw std::runtime_error(
            "cannot create a temporary folder in " + base +
            (std::getenv("TMPDIR") != nullptr && *std::getenv("TMPDIR") != '\0' ? " (TMPDIR)" : "") + ": " +
            std::strerror(errno));
    }
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() { RemoveTree(path_); }

int TemporaryFolder::ClearStale() {
    const std::string base = Base();
    const UniqueFolderList folder(opendir(base.c_str()));
    if (!folder) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(folder.get())) {
        const unsigned long owner = OwnerOf(entry->d_name);
        if (owner == 0 || owner == platform::CurrentProcessId()) continue;
        const std::string path = base + "/" + entry->d_name;
        struct stat status {};
        // Only our own real folders: never through a link, never another user's.
        if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid()) continue;
        if (!platform::ProcessIsGone(owner)) continue;
        RemoveTree(path);
        ++removed;
    }
    return removed;
}

}  // namespace kru::launch
