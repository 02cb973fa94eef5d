// Whole-file reads and writes on a path in the platform's form, for the
// programs that host the module and their machines. The write truncates the
// file in place (it is no replacement by rename: see platform/file_replace.h).
// Both throw std::runtime_error on failure.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kru::launch {

// The most a whole-file read takes: the files a host reads whole (board
// list, hive, interface and camera files, database document, pixoconf.ini)
// are far smaller, and a file past it is refused rather than held in memory.
constexpr size_t kWholeFileLimit = size_t(16) << 20;  // 16 MiB

void WriteWholeFile(const std::string& path, const std::string& bytes);
// The bytes of a regular file (a FIFO or device is refused without waiting
// on it) of at most kWholeFileLimit bytes, read into one string; the error
// names the file and, for one too large, its size and the limit.
std::string ReadWholeFile(const std::string& path);
// The same file with the same errors and limit, its bytes handed to take a
// piece at a time (of at most 64 KiB) instead of held: what only needs to
// see the bytes (a fingerprint) holds one piece of a large file.
void ReadFilePieces(const std::string& path, const std::function<void(const char*, size_t)>& take);

}  // namespace kru::launch
