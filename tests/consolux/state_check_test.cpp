#include "explorer/consolux/state_check.h"
#include "platform/native_hive.h"

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
        {"a gap behind a byte order mark", "\xEF\xBB\xBF[board0]\nserial = 1\n[board2]\nserial = 2\n", 3,
         "[board1] is missing"},
        {"no revision", "[board0]\nserial = 1\npciid = 0xA0001E6D\n[board1]\nserial = 2\n", 1,
         "[board0] gives no revision: the module passes the board over"},
        {"no PCI id", "[board0]\nserial = 1\nrevision = 1\n", 1, "[board0] gives no pciid"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<Problem> problems = CheckBoardList(row.text);
        ASSERT_FALSE(problems.empty());
        EXPECT_EQ(problems.front().file, "boards.ini");
        EXPECT_EQ(problems.front().line, row.line);
        EXPECT_FALSE(problems.front().code.empty());
        EXPECT_THAT(problems.front().what, HasSubstr(row.what));
    }
}

TEST(StateCheck, BoardListsTheDriverTakes) {
    const char* const lists[] = {
        "",
        "[board0]\nserial = 0x00A1B2C3\npciid = 0xA0001E6D\nrevision = 2 ; inline comment\n",
        ("[bus]\ncount = 3\nfail = count\n[board0]\nserial = 10\nfail = pciid revision\n"
         "[board1]\nserial = 11\npciid = 0xA0001E6D\nrevision = 1\n"),
        // A byte order mark, which the driver's reader skips.
        "\xEF\xBB\xBF[board0]\nserial = 0x00A1B2C3\npciid = 0xA0001E6D\nrevision = 2\n",
    };
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        EXPECT_TRUE(CheckBoardList(list).empty()) << FormatProblem(CheckBoardList(list).front());
    }
}

TEST(StateCheck, InterfaceFilesAndHives) {
    const struct {
        const char* name;
        // The checks run while the table is being built, before the loop starts, so a check that
        // throws would do so without the row's name in the trace.
        std::vector<Problem> problems;
        size_t line;  // of the first; npos for none
        const char* what;
    } rows[] = {
        {"good interface file", CheckInterfaceFile("img0.iid", "[interface]\ntype = 0x1\nserial = 0x1\n"),
         std::string::npos, ""},
        {"interface file without a serial", CheckInterfaceFile("img0.iid", "; x\n[interface]\ntype = 0x1\n"), 2,
         "lacks"},
        {"interface file without [interface]", CheckInterfaceFile("img0.iid", "[channel0]\ncamera = a.icd\n"), 1,
         "no [interface]"},
        {"interface file that does not parse", CheckInterfaceFile("img0.iid", "[interface]\n=\n"), 2, "does not parse"},
        {"good hive", CheckHive("REGEDIT4\n\n[HKEY_CURRENT_USER\\X]\n\"a\"=dword:00000001\n"), std::string::npos, ""},
        {"hive that does not parse", CheckHive("REGEDIT4\n\n[HKEY_CURRENT_USER\\X]\n\"a\"=frob\n"), 4,
         "does not parse"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A row without an expected line must give no problem at all; the remaining checks need a
        // first problem to look at.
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
    // The header carries the hash of the hive text, which ties the log to exactly that hive.
    std::string log = kru::hivelog::Header(kru::hivelog::Hash(hive));
    const std::string record = "[HKEY_CURRENT_USER\\X]\n\"b\"=frob\n\n";
    kru::hivelog::AppendFrame(log, 1, record);
    folder.Write("registry.reg.log", log + record);
    const std::vector<Problem> problems = CheckRegistryFiles(folder.File("registry.reg"));
    ASSERT_EQ(1u, problems.size());
    EXPECT_THAT(FormatProblem(problems.front()), HasSubstr("registry.reg.log:6: does not parse"));
    EXPECT_EQ(problems.front().code, "registry-log");
    // A log made for another hive is old, not wrong.
    folder.Write("registry.reg", hive + "\n");
    // The extra newline changes the hive's hash, so the log no longer belongs to it and its bad
    // line goes unreported.
    EXPECT_TRUE(CheckRegistryFiles(folder.File("registry.reg")).empty());
    // A line of the hive, and a log the registry cannot use at all.
    folder.Write("registry.reg", hive + "\"c\"=frob\n");
    // The log still does not match the hive, so the hive's own bad line is the single problem.
    ASSERT_EQ(CheckRegistryFiles(folder.File("registry.reg")).size(), 1u);
    EXPECT_EQ(CheckRegistryFiles(folder.File("registry.reg")).front().code, "hive-syntax");
    // The good hive is put back, so that what follows can come from the log alone.
    folder.Write("registry.reg", hive);
    // The file has to go first, because a directory cannot be created under a name that is taken.
    // A directory in the log's place stands for a log that cannot be read.
    std::filesystem::remove(std::filesystem::path(folder.File("registry.reg.log")));
    std::filesystem::create_directory(std::filesystem::path(folder.File("registry.reg.log")));
    const std::vector<Problem> folderLog = CheckRegistryFiles(folder.File("registry.reg"));
    ASSERT_EQ(folderLog.size(), 1u);
    EXPECT_EQ(folderLog.front().code, "registry-file");
    EXPECT_EQ(folderLog.front().line, 0u);
}

// A whole state folder: every problem is named, each with its own file.
TEST(StateCheck, StateFolderNamesEachFile) {
    const kru::test::ScratchFolder folder;
    // Each file written here has one mistake, and the data folder is never made, so four problems
    // are expected.
    folder.Write("boards.ini", "[board0]\n");
    folder.Write("database.json", "{\"format\": ");
    folder.Write("registry.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\X]\n\"a\"=frob\n");
    const std::vector<Problem> problems = CheckState(StateFolder(folder.path()));
    std::vector<std::string> files;
    for (const Problem& problem : problems) files.push_back(problem.file);
    // The order is checked as well: board list, registry, database document, then the data folder.
    EXPECT_THAT(files, ::testing::ElementsAre("boards.ini", "registry.reg", "database.json", "data"));
    EXPECT_EQ(FormatProblem(problems.front()), "boards.ini:1: [board0] has no serial number");
}

// The database document's problems at the line they point at, with no
// parser's own words.
TEST(StateCheck, DatabaseDocumentProblemsWithTheirLines) {
    const kru::test::ScratchFolder folder;
    const char kId[] = "\"{00000001-4B52-4F42-8000-434F4E530000}\"";
    const char kType[] = "\"{EA1FA314-B3F2-11D3-8C22-0050049FD5A6}\"";
    // Builds one object on a single line, without a newline, so the rows can count their lines.
    // Further members are passed in rest, which must begin with a comma.
    const auto object = [&](int number, const std::string& rest) {
        return "  {\"number\": " + std::to_string(number) + ", \"id\": " + kId + ", \"type\": " + kType + rest + "}";
    };
    const struct {
        const char* name;
        std::string text;
        size_t line;
        const char* code;
        const char* what;
    } rows[] = {
        {"torn", "{\"format\": \"consolux-configuration\",\n \"version\": 1,\n \"objects\": [\n", 4, "database-syntax",
         "is not JSON: unexpected end of input"},
        {"not JSON at all", "\n\nnonsense\n", 3, "database-syntax", "is not JSON: "},
        {"another format", "{\n \"version\": 1,\n \"format\": \"x\"\n}\n", 3, "database-refused",
         "not a configuration document"},
        {"another version", "{\"format\": \"consolux-configuration\",\n \"version\": 9,\n \"objects\": []}\n", 2,
         "database-refused", "unsupported document version"},
        {"an unknown member",
         "{\"format\": \"consolux-configuration\", \"version\": 1,\n \"objects\": [],\n \"colour\": 1}\n", 3,
         "database-refused", "unknown member \"colour\""},
        {"an object without its id (by place)",
         "{\"format\": \"consolux-configuration\", \"version\": 1, \"objects\": [\n" +
             object(7, ", \"properties\": {}") + ",\n  {\"number\": 9}\n]}\n",
         3, "database-refused", "object 2 has no \"id\""},
        {"a bad property (by number)",
         "{\"format\": \"consolux-configuration\", \"version\": 1, \"objects\": [\n\n" +
             object(7, ", \"properties\": {\"0x5AC00009\": \"one\"}") + "\n]}\n",
         3, "database-refused", "object 7 property 0x5AC00009"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = folder.Write("database.json", row.text);
        const std::vector<Problem> problems = CheckDatabaseDocument(path, row.text);
        ASSERT_EQ(problems.size(), 1u);
        // The problem names the file without its folder, and the message must not contain the path
        // either.
        EXPECT_EQ(problems[0].file, "database.json");
        EXPECT_EQ(problems[0].line, row.line);
        EXPECT_EQ(problems[0].code, row.code);
        EXPECT_THAT(problems[0].what, HasSubstr(row.what));
        // The JSON library starts its own error texts with this word, so finding it would mean
        // that one was passed on as it came.
        EXPECT_THAT(problems[0].what, ::testing::Not(HasSubstr("json.exception")));
        EXPECT_THAT(problems[0].what, ::testing::Not(HasSubstr(path)));
    }
    const std::string good = "{\"format\": \"consolux-configuration\", \"version\": 1, \"objects\": []}";
    EXPECT_TRUE(CheckDatabaseDocument(folder.Write("database.json", good), good).empty());
}

// More boards than the module enters: a problem at the first board it leaves out.
TEST(StateCheck, BoardsPastTheModulesLimit) {
    std::string list;
    for (int i = 0; i < 51; ++i) {
        list += "[board" + std::to_string(i) + "]\nserial = " + std::to_string(100 + i) +
                "\npciid = 0xA0001E6D\nrevision = 1\n";
    }
    const std::vector<Problem> problems = CheckBoardList(list);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 201u);  // [board50]
    EXPECT_EQ(problems[0].code, "boards-over-limit");
    EXPECT_THAT(problems[0].what, HasSubstr("51 boards installed, the module enters 50"));
    EXPECT_THAT(problems[0].what, HasSubstr("pruning of the registry map is skipped"));
    EXPECT_TRUE(CheckBoardList("[bus]\ncount = 50\n").empty());
    EXPECT_EQ(CheckBoardList("[bus]\ncount = 51\n").at(0).line, 1u);  // no [board50]: the list as a whole
}

TEST(StateCheck, CheckDocumentHasEachProblemsFileLineCodeAndMessage) {
    const nlohmann::json document = nlohmann::json::parse(
        FormatCheckJson({{"boards.ini", 3, "[board2] follows a gap: [board1] is missing", "board-gap"},
                         {"data", 0, "is missing", "data-missing"}}));
    EXPECT_EQ(document, nlohmann::json::parse(R"({"format": "consolux-check", "version": 1, "problems": [
        {"file": "boards.ini", "line": 3, "code": "board-gap", "message": "[board2] follows a gap: [board1] is missing"},
        {"file": "data", "line": null, "code": "data-missing", "message": "is missing"}]})"));
    EXPECT_EQ(FormatCheck({}), "check: no problems\n");
    EXPECT_EQ(FormatCheck({{"data", 0, "is missing", "data-missing"}}), "data: is missing\ncheck: 1 problem\n");
}

}  // namespace
}  // namespace kru::consolux
