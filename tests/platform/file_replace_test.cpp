// Replacing a file through a new file and a rename: the content and nothing
// else lands at the target, failures name the file and leave it as it was,
// and the new files a killed writer leaves are known and cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_replace.h"
#include "platform/paths.h"
#include "tests/support/scratch_folder.h"
#include "tests/drivers/test_environment.h"

using kru::test::FileNames;

namespace {

namespace fs = std::filesystem;

// Exercises the three calls of the file replacement: writing a target, recognising the name of a
// new file, and clearing those left behind. The tests list the folder after writing or clearing,
// so a leftover file shows up as surely as wrong content. Clearing depends on recognition, because
// the process id read from the name decides whether a file may go.
TEST(FileReplaceTest, ReplacesTheWholeFileAndLeavesNoNewFile) {
    kru::test::ScratchFolder folder;
    const std::string target = folder.Write("database.json", std::string(5000, 'o'));
    std::string why;
    ASSERT_TRUE(kru::platform::WriteFileReplacing(target, "new", &why)) << why;
    EXPECT_EQ("new", folder.Read("database.json"));
    ASSERT_TRUE(kru::platform::WriteFileReplacing(folder.File("fresh.ini"), std::string(), &why)) << why;
    EXPECT_EQ(std::set<std::string>({"database.json", "fresh.ini"}), FileNames(folder));
}

TEST(FileReplaceTest, FailureNamesTheFileAndTheReasonAndChangesNothing) {
    kru::test::ScratchFolder folder;
    fs::create_directory(fs::path(folder.File("data")));
    folder.Write("boards.ini", "old");
    // One path exists but is a folder, the other has no folder to hold it; both must fail with a
    // reason.
    const struct {
        const char* row;
        std::string path;
    } cases[] = {
        {"target is a folder", folder.File("data")},
        {"folder is missing", folder.File("missing") + kru::platform::PathSeparator() + std::string("boards.ini")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.row);
        std::string why;
        EXPECT_FALSE(kru::platform::WriteFileReplacing(row.path, "new", &why));
        // Position 0 means the message starts with this prefix; the next check wants more text
        // after it.
        EXPECT_EQ(0u, why.find("cannot write " + row.path + ": ")) << why;
        EXPECT_GT(why.size(), ("cannot write " + row.path + ": ").size()) << "no reason given";
        EXPECT_FALSE(kru::platform::WriteFileReplacing(row.path, "new")) << "the same without a reason wanted";
    }
    EXPECT_EQ("old", folder.Read("boards.ini"));
    EXPECT_EQ(std::set<std::string>({"boards.ini", "data"}), FileNames(folder));
}

TEST(FileReplaceTest, KnowsTheNewFilesOfEveryWriterAndNothingElse) {
    // Three forms are accepted: .kru-<id>-<16 hex digits>.new, .new<id>-<number> and, for
    // registry.reg, .<id>.new. The refused rows each miss by a little: too few digits, a "g" among
    // them, an id that is no number or is absent, or nothing before the suffix. notes.2024.new
    // shows that a number before .new is not enough, and 99999999999 is beyond 32 bits.
    const struct {
        const char* name;
        bool replacement;
        unsigned long process;
    } cases[] = {
        {"database.json.kru-4242-0123456789abcdef.new", true, 4242},
        {"img0.iid.kru-7-fedcba9876543210.new", true, 7},
        {"boards.ini.new4242-3", true, 4242},
        {"registry.reg.4242.new", true, 4242},
        {"database.json", false, 0},
        {"database.json.kru-4242-0123.new", false, 0},
        {"database.json.kru-x-0123456789abcdef.new", false, 0},
        {"database.json.kru-4242-0123456789abcdeg.new", false, 0},
        {"notes.2024.new", false, 0},
        {".kru-1-0123456789abcdef.new", false, 0},
        {"area-scan.icd.new", false, 0},
        {"boards.ini.new-3", false, 0},
        {"registry.reg.99999999999.new", false, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        unsigned long process = 0;
        EXPECT_EQ(row.replacement, kru::platform::IsReplacementName(row.name, &process));
        // The id is compared only for accepted names; for the others the test asks nothing of it.
        if (row.replacement) {
            EXPECT_EQ(row.process, process);
        }
    }
}

TEST(FileReplaceTest, ClearsOnlyTheNewFilesOfProcessesThatAreGone) {
    kru::test::ScratchFolder folder;
    // No process has an id this high.
    const std::string gone = "999999990";
    // One name in each of the three forms, so the count of 3 below means that every form was
    // cleared.
    const std::vector<std::string> stale = {"database.json.kru-" + gone + "-0123456789abcdef.new",
                                            "boards.ini.new" + gone + "-1", "registry.reg." + gone + ".new"};
    for (const std::string& name : stale) folder.Write(name, "torn");
    std::string mine;
    ASSERT_TRUE(kru::platform::WriteFileReplacing(folder.File("database.json"), "{}", &mine)) << mine;
    // Looks like the registry.reg form but has another base name, so it must survive even if no
    // process 2024 runs.
    folder.Write("notes.2024.new", "kept");
    folder.Write("boards.ini", "kept");
    fs::create_directory(fs::path(folder.File("data")));
    // A stale name one level down, which would be cleared if the call went into subfolders.
    folder.Write(
        "data" + std::string(1, kru::platform::PathSeparator()) + "img0.iid.kru-" + gone + "-0123456789abcdef.new",
        "below");

    EXPECT_EQ(3, kru::platform::RemoveStaleReplacements(folder.path()));
    EXPECT_EQ(std::set<std::string>({"boards.ini", "data", "database.json", "notes.2024.new"}), FileNames(folder));
    EXPECT_EQ(1, std::distance(fs::directory_iterator(fs::path(folder.File("data"))), {}))
        << "only the folder itself is cleared";
    // A folder that does not exist counts as nothing to clear, not as an error.
    EXPECT_EQ(0, kru::platform::RemoveStaleReplacements(folder.File("missing")));
}

}  // namespace
