/*
 * Makes a folder with the process id in its name and removes the whole tree with the object.
 * ClearStale reads that id back from folder names to find those whose process is gone, so the
 * constructor's pattern and OwnerOf must change together.
 */
#include "host/launch/temporary_folder.h"

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace kru::launch {

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    std::remove(path);
    return 0;
}

// FTW_DEPTH visits contents before their folder, which must be empty to be removed. FTW_PHYS
// removes a link itself and leaves its target alone.
void RemoveTree(const std::string& folder) { nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

std::string Base() {
    const char* base = std::getenv("TMPDIR");
    return base != nullptr && *base != '\0' ? base : "/tmp";
}

// The process id in a name of the form kru-<pid>-XXXXXX, or 0.
pid_t OwnerOf(const std::string& name) {
    if (name.compare(0, 4, "kru-") != 0) return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long pid = std::strtoul(name.c_str() + 4, &end, 10);
    // The six characters are mkdtemp's suffix: kru-4711-aB3xYz gives 4711, kru-4711-abc gives 0.
    if (errno != 0 || end == name.c_str() + 4 || *end != '-' || std::string(end + 1).size() != 6) return 0;
    // kill treats zero and negative ids as process groups, so neither may come out of the cast.
    if (pid == 0 || pid > static_cast<unsigned long>(INT_MAX)) return 0;
    return static_cast<pid_t>(pid);
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
    std::string pattern = Base() + "/kru-" + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() { RemoveTree(path_); }

int TemporaryFolder::ClearStale() {
    const std::string base = Base();
    DIR* folder = opendir(base.c_str());
    if (folder == nullptr) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(folder)) {
        const pid_t owner = OwnerOf(entry->d_name);
        if (owner == 0 || owner == getpid()) continue;
        const std::string path = base + "/" + entry->d_name;
        struct stat status {};
        // Only our own real folders: never through a link, never another user's.
        if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid()) continue;
        // Only ESRCH proves the owner gone; EPERM means it runs under another user.
        if (kill(owner, 0) == 0 || errno != ESRCH) continue;
        RemoveTree(path);
        ++removed;
    }
    closedir(folder);
    return removed;
}

}  // namespace kru::launch
