// Reading a file in pieces: the bytes of ReadWholeFile, never a piece over
// 64 KiB, and the same refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "explorer/launch/whole_file.h"
#include "tests/support/scratch_folder.h"

namespace {

using ::testing::HasSubstr;

std::string Pieces(const std::string& path, size_t& largest) {
    std::string joined;
    largest = 0;
    kru::launch::ReadFilePieces(path, [&](const char* bytes, size_t count) {
        joined.append(bytes, count);
        largest = std::max(largest, count);
    });
    return joined;
}

TEST(WholeFileTest, PiecesJoinToTheWholeFile) {
    const kru::test::ScratchFolder folder;
    for (const size_t size : {size_t(0), size_t(1), size_t(65536), size_t(65537), size_t(200000)}) {
        SCOPED_TRACE("a file of " + std::to_string(size) + " bytes");
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 7 + i / 251);
        const std::string path = folder.Write("file.bin", bytes);
        size_t largest = 0xdeadbeef;
        EXPECT_EQ(bytes, Pieces(path, largest));
        EXPECT_EQ(kru::launch::ReadWholeFile(path), bytes);
        EXPECT_LE(largest, size_t(65536));
    }
}

TEST(WholeFileTest, PiecesRefuseWhatAWholeReadRefuses) {
    const kru::test::ScratchFolder folder;
    const struct {
        const char* row;
        std::string path;
        const char* error;
    } rows[] = {
        {"missing", folder.File("absent.bin"), "cannot read "},
        {"a folder", folder.path(), "not a regular file"},
    };
    for (const auto& row : rows) {
        size_t largest = 0;
        try {
            Pieces(row.path, largest);
            ADD_FAILURE() << row.row << ": read";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(row.error)) << row.row;
        }
    }
}

}  // namespace
