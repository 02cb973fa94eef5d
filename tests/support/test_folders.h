// The folders the test programs and the benchmark read: the source tree (the
// demo machine, recorded outcomes) and the build folder (the module, the
// drivers), as this build's programs name them (Z: paths under Wine).
//
// Their definitions are generated per build folder (test_folders.cpp.in),
// so that no compile command line carries a clone's path and a second clone
// compiles everything else from the compiler cache.
#pragma once

#include <string>

namespace kru::test {

std::string SourceFolder();
std::string BuildFolder();

}  // namespace kru::test
