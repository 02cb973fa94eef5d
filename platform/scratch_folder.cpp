/*
 * Creates a uniquely named folder under the system's temporary directory and deletes it with its
 * contents when the owner is destroyed. The constructor either stores a created folder in path_ or
 * throws, so the destructor runs only for a folder that exists. File joins a name to path_, and
 * the other members go through it to the whole-file functions, which throw on failure. Removal
 * ignores errors, so leftovers can remain.
 */
#include "platform/scratch_folder.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <ftw.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

#ifdef _WIN32
void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string child = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // DeleteFileA refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}
#else
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    // The result is ignored and 0 returned because a nonzero value would stop nftw.
    std::remove(path);
    return 0;
}
// FTW_DEPTH visits a folder after its contents, when it can be removed; FTW_PHYS keeps links from
// being followed.
void RemoveTree(const std::string& folder) { nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }
#endif

}  // namespace

ScratchFolder::ScratchFolder() {
#ifdef _WIN32
    char base[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length > MAX_PATH) throw std::runtime_error("no temporary folder");
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = std::string(base) + "kru-" + std::to_string(GetCurrentProcessId()) + "-" +
                                      std::to_string(GetTickCount()) + "-" + std::to_string(counter++);
        // Creation fails when the name is taken, so the next attempt tries a new counter value.
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
#else
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kru-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
#endif
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

std::string ScratchFolder::File(const std::string& name) const { return path_ + KruPathSeparator() + name; }

std::string ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
    const std::string file = File(name);
    KruWriteWholeFile(file, bytes);
    return file;
}

std::string ScratchFolder::Read(const std::string& name) const { return KruReadWholeFile(File(name)); }

bool ScratchFolder::Exists(const std::string& name) const {
    // Tests by opening, so a file that cannot be read counts as absent.
    std::ifstream in(File(name), std::ios::binary);
    return in.good();
}

void KruWriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so the check below also catches late write errors.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string KruReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}
