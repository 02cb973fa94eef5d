#include "explorer/consolux/state_check.h"
#include "platform/native_hive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/scratch_folder.h"

namespace kru::consolux {
namespace {

using ::testing::HasSubstr;

TEST(StateCheck, BoardListProblemsWithTheirLines) {
    const struct {
        const char* name;
        const char* text;
        size_t line;
        const char* what;
    } rows[] = {
        {"a line that is no INI", "[board0]\nserial = 1\nnonsense\n", 3, "does not parse"},
        {"a section twice", "[board0]\nserial = 1\n[BOARD0]\nserial = 2\n", 3, "twice"},
        {"no serial number", "; boards\n[board0]\npciid = 0xA0001E6D\n", 2, "no serial number"},
        {"serial out of range", "[board0]\nserial = 0x100000000\n", 2, "not a number of 32 bits"},
        {"revision not a number", "[board0]\nserial = 1\nrevision = two\n", 3, "revision = two"},
        {"count out of range", "[bus]\ncount = 4294967296\n[board0]\nserial = 1\n", 2, "count = 4294967296"},
        {"unknown key", "[board0]\nserial = 1\ncolour = red\n", 3, "takes no key colour"},
        {"unknown fail word", "[board0]\nserial = 1\nfail = serial, frob\n", 3, "fail = serial, frob"},
        {"a serial failure on the bus", "[bus]\nfail = serial\n", 2, "names a call other than count"},
        {"unknown section", "[board0]\nserial = 1\n[cards]\n", 3, "neither"},
        {"a gap", "[board0]\nserial = 1\n[board2]\nserial = 2\n", 3, "[board1] is missing"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Problem> problems = CheckBoardList(row.text);
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(problems.front().file, "boards.ini");
        EXPECT_EQ(problems.front().line, row.line);
        EXPECT_THAT(problems.front().what, HasSubstr(row.what));
    }
}

TEST(StateCheck, BoardListsTheDriverTakes) {
    const char* const lists[] = {
        "",
        "[board0]\nserial = 0x00A1B2C3\npciid = 0xA0001E6D\nrevision = 2 ; inline comment\n",
        "[bus]\ncount = 3\nfail = count\n[board0]\nserial = 10\nfail = pciid revision\n[board1]\nserial = 11\n",
    };
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        EXPECT_TRUE(CheckBoardList(list).empty()) << FormatProblem(CheckBoardList(list).front());
    }
}

TEST(StateCheck, InterfaceFilesAndHives) {
    const struct {
        const char* name;
        std::vector<Problem> problems;
        size_t line;  // of the first; npos for none
        const char* what;
    } rows[] = {
        {"good interface file", CheckInterfaceFile("img0.iid", "[interface]\ntype = 0x1\nserial = 0x1\n"), std::string::npos, ""},
        {"interface file without a serial", CheckInterfaceFile("img0.iid", "; x\n[interface]\ntype = 0x1\n"), 2, "lacks"},
        {"interface file without [interface]", CheckInterfaceFile("img0.iid", "[channel0]\ncamera = a.icd\n"), 1, "no [interface]"},
        {"interface file that does not parse", CheckInterfaceFile("img0.iid", "[interface]\n=\n"), 2, "does not parse"},
        {"good hive", CheckHive("REGEDIT4\n\n[HKEY_CURRENT_USER\\X]\n\"a\"=dword:00000001\n"), std::string::npos, ""},
        {"hive that does not parse", CheckHive("REGEDIT4\n\n[HKEY_CURRENT_USER\\X]\n\"a\"=frob\n"), 4, "does not parse"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.line == std::string::npos) {
            EXPECT_TRUE(row.problems.empty()) << FormatProblem(row.problems.front());
            continue;
        }
        ASSERT_FALSE(row.problems.empty());
        EXPECT_EQ(row.problems.front().line, row.line);
        EXPECT_THAT(row.problems.front().what, HasSubstr(row.what));
    }
}

// The registry's log is checked as its hive is: a bad line is named with
// its line in the log.
TEST(StateCheck, RegistryLogLinesAreNamedAsHiveLinesAre) {
    const kru::test::ScratchFolder folder;
    const std::string hive = "REGEDIT4\n\n[HKEY_CURRENT_USER\\X]\n\"a\"=dword:00000001\n";
    folder.Write("registry.reg", hive);
    std::string log = kru::hivelog::Header(kru::hivelog::Hash(hive));
    const std::string record = "[HKEY_CURRENT_USER\\X]\n\"b\"=frob\n\n";
    kru::hivelog::AppendFrame(log, 1, record);
    folder.Write("registry.reg.log", log + record);
    const std::vector<Problem> problems = CheckRegistryFiles(folder.File("registry.reg"));
    ASSERT_EQ(1u, problems.size());
    EXPECT_THAT(FormatProblem(problems.front()), HasSubstr("registry.reg.log:6: does not parse"));
    // A log made for another hive is old, not wrong.
    folder.Write("registry.reg", hive + "\n");
    EXPECT_TRUE(CheckRegistryFiles(folder.File("registry.reg")).empty());
}

// A whole state folder: every problem is named, each with its own file.
TEST(StateCheck, StateFolderNamesEachFile) {
    const kru::test::ScratchFolder folder;
    folder.Write("boards.ini", "[board0]\n");
    folder.Write("database.json", "{\"format\": ");
    folder.Write("registry.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\X]\n\"a\"=frob\n");
    const std::vector<Problem> problems = CheckState(StateFolder(folder.path()));
    std::vector<std::string> files;
    for (const Problem& problem : problems) files.push_back(problem.file);
    EXPECT_THAT(files, ::testing::ElementsAre("boards.ini", "registry.reg", "database.json", "data"));
    EXPECT_EQ(FormatProblem(problems.front()), "boards.ini:1: [board0] has no serial number");
}

}  // namespace
}  // namespace kru::consolux
