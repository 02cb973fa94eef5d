/*
 * Checks the imgGet calls against boards described in the INI file that PIXO_BOARDS names.
 * imgGetNumBoards reads that file and keeps the result, and the other calls answer from the kept
 * list, so a test calls Count after UseList before it relies on the new boards. Serial numbers are
 * asked for by index, PCI id and revision by serial number. The calls return 0 on success and 1 on
 * failure, and a failed board call leaves its output alone.
 */
#include <gtest/gtest.h>

#include "boards/model_table.h"
#include "platform/pixo.h"
#include "tests/drivers/test_environment.h"

namespace {

// Put into outputs before a call to tell a written value from one left alone, so no sample board
// may use it.
constexpr uint32_t kUntouched = 0xdeadbeef;

class BoardList : public ::testing::Test {
protected:
    void UseList(const std::string& text) { folder_.Write("boards.ini", text); }

    // Hands back the count whatever the status, because a failing query still writes one: the
    // bus's own number with fail = count, or 0 for a list that cannot be read.
    uint32_t Count(ImgStatus expected) {
        uint32_t count = kUntouched;
        EXPECT_EQ(imgGetNumBoards(&count), expected);
        return count;
    }

    kru::test::ScratchFolder folder_;
    // Must stay below folder_, whose path its initializer uses, since members are built in the
    // order they are declared.
    kru::launch::ScopedEnv boards_{"PIXO_BOARDS", folder_.File("boards.ini")};
};

TEST_F(BoardList, ReportsEveryBoardInIndexOrder) {
    // Sections out of file order still give the boards by their index.
    UseList("; three boards\n[board1]\nserial = 20\npciid = " + std::to_string(ModelPciId(2)) +
            "\nrevision = 3\n[board0]\nserial = 0x00A1B2C3\npciid = 0x1\nrevision = 0x10\n[board2]\n"
            "serial = 4294967295\npciid = 0\nrevision = 0\n");
    EXPECT_EQ(Count(0), 3u);

    const struct {
        uint32_t index, serial, pciId, revision;
    } rows[] = {{0, 0x00A1B2C3u, 1, 0x10}, {1, 20, ModelPciId(2), 3}, {2, 0xFFFFFFFFu, 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        uint32_t serial = kUntouched, pciId = kUntouched, revision = kUntouched;
        EXPECT_EQ(imgGetSerialNumber(row.index, &serial), 0);
        EXPECT_EQ(serial, row.serial);
        // From here the board is named by its serial and no longer by its index.
        EXPECT_EQ(imgGetBoardPCIID(row.serial, &pciId), 0);
        EXPECT_EQ(pciId, row.pciId);
        EXPECT_EQ(imgGetBoardRevision(row.serial, &revision), 0);
        EXPECT_EQ(revision, row.revision);
    }
    uint32_t value = kUntouched;
    // Index 3 is one past the last of the three boards, and 12345 is no board's serial.
    EXPECT_EQ(imgGetSerialNumber(3, &value), 1);
    EXPECT_EQ(imgGetBoardPCIID(12345, &value), 1);
    EXPECT_EQ(imgGetBoardRevision(12345, &value), 1);
    EXPECT_EQ(value, kUntouched);
}

// Fail words may be split by commas, blanks or both, in either case, and empty pieces are skipped:
// "Revision,,PCIID" names two calls.
TEST_F(BoardList, FailKeysFailTheirCallsForThatBoardOnly) {
    const struct {
        const char* fail;
        bool count, serial, pciId, revision;
    } rows[] = {
        {"", false, false, false, false},
        {"serial", false, true, false, false},
        {"pciid", false, false, true, false},
        {"revision", false, false, false, true},
        {"count", true, false, false, false},
        {"serial, pciid  revision", false, true, true, true},
        {"Revision,,PCIID", false, false, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fail);
        UseList(std::string("[board0]\nserial = 7\npciid = 8\nrevision = 9\nfail = ") + row.fail +
                "\n[board1]\nserial = 17\npciid = 18\nrevision = 19\n");
        // A count failure listed under one board fails the whole query, yet both boards are still
        // counted.
        EXPECT_EQ(Count(row.count ? 1 : 0), 2u);
        uint32_t serial = kUntouched, pciId = kUntouched, revision = kUntouched;
        EXPECT_EQ(imgGetSerialNumber(0, &serial), row.serial ? 1 : 0);
        EXPECT_EQ(serial, row.serial ? kUntouched : 7u);
        // Serial 7 finds the board even in the rows where the board's own serial query fails.
        EXPECT_EQ(imgGetBoardPCIID(7, &pciId), row.pciId ? 1 : 0);
        EXPECT_EQ(pciId, row.pciId ? kUntouched : 8u);
        EXPECT_EQ(imgGetBoardRevision(7, &revision), row.revision ? 1 : 0);
        EXPECT_EQ(revision, row.revision ? kUntouched : 9u);
        // The other board answers whatever the first one does.
        EXPECT_EQ(imgGetSerialNumber(1, &serial), 0);
        EXPECT_EQ(serial, 17u);
        EXPECT_EQ(imgGetBoardRevision(17, &revision), 0);
        EXPECT_EQ(revision, 19u);
    }
}

// The count key replaces the number reported, not the list: with count = 0x0 the two boards still
// answer by index, and with count = 5 index 2 still fails.
TEST_F(BoardList, BusSectionSetsTheCountAndItsFailure) {
    const struct {
        const char* bus;
        ImgStatus status;
        uint32_t count;
    } rows[] = {
        {"", 0, 2},
        {"[bus]\ncount = 5\n", 0, 5},
        {"[bus]\ncount = 0x0\n", 0, 0},
        {"[bus]\nfail = count\n", 1, 2},
        {"[bus]\ncount = 1\nfail = count\n", 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bus);
        UseList(std::string(row.bus) + "[board0]\nserial = 1\n[board1]\nserial = 2\n");
        EXPECT_EQ(Count(row.status), row.count);
        // A count beyond the sections has no boards behind it.
        uint32_t serial = kUntouched;
        EXPECT_EQ(imgGetSerialNumber(1, &serial), 0);
        EXPECT_EQ(imgGetSerialNumber(2, &serial), 1);
        // Still the 2 that the successful call for index 1 stored.
        EXPECT_EQ(serial, 2u);
    }
}

// One bad line spoils the whole list. In several rows board0 is well formed by itself, and the
// count is 0 all the same.
TEST_F(BoardList, ListsThatCannotBeReadGiveNoBoardsAndFail) {
    const struct {
        const char* name;
        std::string text;
    } rows[] = {
        {"malformed line", "[board0]\nserial 1\n"},
        {"gap in board numbers", "[board0]\nserial = 1\n[board2]\nserial = 2\n"},
        {"board number with a leading zero", "[board00]\nserial = 1\n"},
        {"unknown section", "[board0]\nserial = 1\n[boards]\n"},
        {"unknown key", "[board0]\nserail = 1\n"},
        {"number out of range", "[board0]\nserial = 0x100000000\n"},
        {"not a number", "[board0]\nserial = twelve\n"},
        {"unknown fail word", "[board0]\nserial = 1\nfail = serial, everything\n"},
        {"bus failing a board call", "[bus]\nfail = serial\n[board0]\nserial = 1\n"},
        {"board given twice", "[board0]\nserial = 1\n[Board0]\nserial = 2\n"},
        {"oversized", "[board0]\nserial = 1\n" + std::string(1u << 20, ';')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A good list comes first, so that an old list surviving the failed read would be noticed.
        UseList("[board0]\nserial = 1\n");
        EXPECT_EQ(Count(0), 1u);
        UseList(row.text);
        EXPECT_EQ(Count(1), 0u);
        // The failed read replaced the list read before it.
        uint32_t serial = kUntouched;
        EXPECT_EQ(imgGetSerialNumber(0, &serial), 1);
        EXPECT_EQ(serial, kUntouched);
    }
}

TEST_F(BoardList, MissingFileFailsAndUnsetVariableMeansNoBoards) {
    EXPECT_EQ(Count(1), 0u);  // boards.ini was never written
    // Takes over from the fixture's setting for the rest of the test. Without the variable the bus
    // is merely empty and the query succeeds, whereas a named file that is missing is an error.
    kru::launch::ScopedEnv unset("PIXO_BOARDS", std::nullopt);
    EXPECT_EQ(Count(0), 0u);
}

TEST_F(BoardList, CountQueryRereadsTheListAndOtherCallsUseTheLastOneRead) {
    UseList("[board0]\nserial = 1\n");
    EXPECT_EQ(Count(0), 1u);
    // The file changes here but the kept list does not, so index 0 goes on answering 1 until the
    // next Count.
    UseList("[board0]\nserial = 2\n[board1]\nserial = 3\n");
    uint32_t serial = kUntouched;
    EXPECT_EQ(imgGetSerialNumber(0, &serial), 0);
    EXPECT_EQ(serial, 1u);
    EXPECT_EQ(Count(0), 2u);
    EXPECT_EQ(imgGetSerialNumber(0, &serial), 0);
    EXPECT_EQ(serial, 2u);
}

TEST_F(BoardList, SerialLookupsFindTheFirstBoardWithThatSerial) {
    UseList(
        "[board0]\nserial = 5\npciid = 100\n[board1]\nserial = 5\npciid = 200\nrevision = 1\n"
        "[board2]\nfail = serial\nserial = 6\npciid = 300\n");
    EXPECT_EQ(Count(0), 3u);
    uint32_t value = kUntouched;
    EXPECT_EQ(imgGetBoardPCIID(5, &value), 0);
    EXPECT_EQ(value, 100u);
    // The first board has no revision key: its revision call fails.
    value = kUntouched;
    // Board 1 shares serial 5 and does have a revision, but the search ends at board 0 and does
    // not go on to one that could answer.
    EXPECT_EQ(imgGetBoardRevision(5, &value), 1);
    EXPECT_EQ(value, kUntouched);
    // A serial that its own query refuses still names its board.
    EXPECT_EQ(imgGetBoardPCIID(6, &value), 0);
    EXPECT_EQ(value, 300u);
}

TEST_F(BoardList, NullOutputsFail) {
    UseList("[board0]\nserial = 1\npciid = 2\nrevision = 3\n");
    EXPECT_EQ(imgGetNumBoards(nullptr), 1);
    EXPECT_EQ(imgGetSerialNumber(0, nullptr), 1);
    EXPECT_EQ(imgGetBoardPCIID(1, nullptr), 1);
    EXPECT_EQ(imgGetBoardRevision(1, nullptr), 1);
}

}  // namespace
