#include "tests/support/scratch_folder.h"

#include <fstream>

std::string ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
    const std::string file = File(name);
    KruWriteWholeFile(file, bytes);
    return file;
}

std::string ScratchFolder::Read(const std::string& name) const { return KruReadWholeFile(File(name)); }

bool ScratchFolder::Exists(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return in.good();
}
