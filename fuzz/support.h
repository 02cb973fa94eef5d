// What the fuzz targets share: one scratch folder per fuzzing process and
// whole-file access, plus a check that stops the run with a message.
#pragma once

#include <string>

namespace kru::fuzz {

// A folder made at first use and removed when the process ends.
const std::string& FuzzFolder();
std::string FuzzPath(const std::string& name);

// Replaces the file by writing a new one and renaming it over the old, so a
// reader keyed on the file's identity sees a new file every time.
void FuzzWriteFile(const std::string& path, const std::string& bytes);
// The file's bytes; false when it cannot be read.
bool FuzzReadFile(const std::string& path, std::string& bytes);

// A broken promise: prints what and aborts, which libFuzzer reports as a crash.
[[noreturn]] void FuzzFail(const char* what);

}  // namespace kru::fuzz

#define FUZZ_CHECK(condition)                                                 \
    do {                                                                      \
        if (!(condition)) ::kru::fuzz::FuzzFail("check failed: " #condition); \
    } while (0)
