#include "explorer/launch/whole_file.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "platform/regular_file.h"

namespace kru::launch {

namespace {

[[noreturn]] void TooLarge(const std::string& path, long long size) {
    throw std::runtime_error(path + " is " + (size < 0 ? std::string("over") : std::to_string(size) + " bytes, over") +
                             " the limit of " + std::to_string(kWholeFileLimit >> 20) + " MiB (" +
                             std::to_string(kWholeFileLimit) + " bytes) for a file read whole; not read");
}

// The regular file opened to read, or the error ReadWholeFile throws.
platform::UniqueStdioFile OpenToRead(const std::string& path) {
    platform::UniqueStdioFile in;
    const platform::OpenStatus status = platform::OpenRegularFile(path, in.put());
    if (status == platform::OpenStatus::kNotRegular)
        throw std::runtime_error("cannot read " + path + ": not a regular file");
    if (status != platform::OpenStatus::kOpened) throw std::runtime_error("cannot read " + path);
    return in;
}

// The size the file tells, with its reading position back at the start; -1
// when it tells none. A file known to be past the limit is refused here.
long SizeWithinLimit(std::FILE* in, const std::string& path) {
    long size = -1;
    if (std::fseek(in, 0, SEEK_END) == 0) size = std::ftell(in);
    if (size > 0 && static_cast<unsigned long>(size) > kWholeFileLimit) TooLarge(path, size);
    if (std::fseek(in, 0, SEEK_SET) != 0) throw std::runtime_error("cannot read " + path);
    return size;
}

}  // namespace

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadWholeFile(const std::string& path) {
    const platform::UniqueStdioFile in = OpenToRead(path);
    // The size known beforehand sizes the one string the bytes go into; a
    // file that grows while it is read still stops at the limit.
    const long size = SizeWithinLimit(in.get(), path);
    std::string bytes;
    bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
    size_t filled = std::fread(&bytes[0], 1, bytes.size(), in.get());
    // The end is found with a small buffer, so that a file of the size
    // known is never copied into a larger string; only one that grew (or
    // whose size the system does not tell, such as /proc) grows the string.
    char more[4096];
    for (size_t got; (got = std::fread(more, 1, sizeof more, in.get())) > 0;) {
        bytes.resize(filled);
        bytes.append(more, got);
        filled = bytes.size();
        if (filled > kWholeFileLimit) TooLarge(path, -1);
    }
    if (std::ferror(in.get())) throw std::runtime_error("cannot read " + path);
    bytes.resize(filled);
    return bytes;
}

void ReadFilePieces(const std::string& path, const std::function<void(const char*, size_t)>& take) {
    const platform::UniqueStdioFile in = OpenToRead(path);
    (void)SizeWithinLimit(in.get(), path);  // only the refusal of a file known to be too large
    char piece[65536];
    size_t read = 0;
    for (size_t got; (got = std::fread(piece, 1, sizeof piece, in.get())) > 0;) {
        read += got;
        if (read > kWholeFileLimit) TooLarge(path, -1);
        take(piece, got);
    }
    if (std::ferror(in.get())) throw std::runtime_error("cannot read " + path);
}

}  // namespace kru::launch
