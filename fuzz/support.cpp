/*
 * Gives fuzz targets one scratch folder per process, whole-file reads and writes, and a single way
 * to stop. A folder that cannot be made or a file that cannot be written ends the process through
 * FuzzFail, while a failed read is an ordinary result handed back to the caller.
 */
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "explorer/launch/temporary_folder.h"
#include "explorer/launch/whole_file.h"
#include "platform/file_replace.h"

namespace kru::fuzz {

namespace {

const kru::launch::TemporaryFolder& Folder() {
    try {
        // Built once, on the first call; the surrounding try turns a throwing constructor into
        // FuzzFail.
        static const kru::launch::TemporaryFolder folder;
        return folder;
    } catch (const std::exception& failure) {
        FuzzFail(failure.what());
    }
}

}  // namespace

const std::string& FuzzFolder() { return Folder().path(); }

std::string FuzzPath(const std::string& name) { return Folder().File(name); }

void FuzzWriteFile(const std::string& path, const std::string& bytes) {
    if (!kru::platform::WriteFileReplacing(path, bytes)) FuzzFail("cannot replace a scratch file");
}

bool FuzzReadFile(const std::string& path, std::string& bytes) {
    try {
        bytes = kru::launch::ReadWholeFile(path);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

void FuzzFail(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace kru::fuzz
