/*
 * Whole-file helpers that resolve a name through File and leave reading and writing to
 * kru::launch.
 */
#include "tests/support/scratch_folder.h"

#include <fstream>

namespace kru::test {

std::string ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
    const std::string file = File(name);
    kru::launch::WriteWholeFile(file, bytes);
    return file;
}

std::string ScratchFolder::Read(const std::string& name) const { return kru::launch::ReadWholeFile(File(name)); }

bool ScratchFolder::Exists(const std::string& name) const {
    // Opening is the test: a file that cannot be opened for reading counts as missing.
    std::ifstream in(File(name), std::ios::binary);
    return in.good();
}

}  // namespace kru::test
