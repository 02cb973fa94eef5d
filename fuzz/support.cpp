#include "support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file_replace.h"

namespace kru::fuzz {

namespace {

struct Folder {
    std::string path;
    Folder() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/kru-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) FuzzFail("no scratch folder");
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

const std::string& FuzzFolder() {
    static Folder folder;
    return folder.path;
}

std::string FuzzPath(const std::string& name) { return FuzzFolder() + "/" + name; }

void FuzzWriteFile(const std::string& path, const std::string& bytes) {
    if (!kru::platform::WriteFileReplacing(path, bytes)) FuzzFail("cannot replace a scratch file");
}

bool FuzzReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
    return true;
}

void FuzzFail(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace kru::fuzz
