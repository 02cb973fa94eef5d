// Replacing a file where links are planted: at the target, at the names the
// writers used to take for their new files, and a folder the writer may not
// write. Nothing outside the folder changes and modes are kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file_replace.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Plants symbolic links and permission bits around a target, then checks what WriteFileReplacing
// does with them. The fixture keeps two folders: the writer works in one, while the links lead to
// the other, whose content and listing must stay the same. The remaining tests use one folder each
// and look at modes, the reason given on failure and which unfinished files are kept. Modes are
// read with lstat, so a link would show its own mode and not that of the file behind it.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(0, lstat(path.c_str(), &info)) << path;
    return info.st_mode & 07777;
}

class PlantedLinks : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(fs::path(state.File("data")));
        victim = outside.Write("victim", "outside");
    }
    // Checks the listing as well as the text, since a write through a dangling link would add a
    // file and leave the victim as it was.
    void ExpectOutsideUntouched() {
        EXPECT_EQ("outside", outside.Read("victim"));
        EXPECT_EQ(std::vector<fs::path>({fs::path(victim)}),
                  std::vector<fs::path>(fs::directory_iterator(fs::path(outside.path())), fs::directory_iterator()));
    }

    kru::test::ScratchFolder state;
    kru::test::ScratchFolder outside;
    std::string victim;
};

TEST_F(PlantedLinks, TargetThatIsALinkIsRefusedNotFollowed) {
    // The last but one target lies in a subfolder, which is why SetUp creates "data" first.
    const char* const targets[] = {"database.json", "boards.ini", "data/img0.iid", "registry.reg"};
    for (const char* name : targets) {
        SCOPED_TRACE(name);
        const std::string target = state.File(name);
        fs::create_symlink(fs::path(victim), fs::path(target));
        std::string why;
        EXPECT_FALSE(kru::platform::WriteFileReplacing(target, "inside", &why));
        EXPECT_EQ("cannot write " + target + ": it is a symbolic link; not followed", why);
        // The refusal must also leave the link in place, neither removed nor replaced by a file.
        EXPECT_TRUE(fs::is_symlink(fs::path(target)));
        // A dangling link is refused as well: writing through it would make
        // a file outside.
        fs::remove(fs::path(target));
        fs::create_symlink(fs::path(outside.File("made")), fs::path(target));
        EXPECT_FALSE(kru::platform::WriteFileReplacing(target, "inside", &why));
        fs::remove(fs::path(target));
    }
    ExpectOutsideUntouched();
}

TEST_F(PlantedLinks, LinksAtGuessableNewFileNamesAreNeverWrittenThrough) {
    const std::string target = state.File("database.json");
    const unsigned long self = static_cast<unsigned long>(getpid());
    // Covers this process's id and the 19 after it, with six links each. For id 4242 these are
    // database.json.4242.new and database.json.new4242-1 to -5.
    for (unsigned long pid = self; pid < self + 20; ++pid) {
        fs::create_symlink(fs::path(victim), fs::path(target + "." + std::to_string(pid) + ".new"));
        for (int n = 1; n <= 5; ++n)
            fs::create_symlink(fs::path(victim),
                               fs::path(target + ".new" + std::to_string(pid) + "-" + std::to_string(n)));
    }
    // Five writes, so that a per-process counter starting at 1 would run through all the planted
    // numbers.
    for (int round = 0; round < 5; ++round) {
        std::string why;
        ASSERT_TRUE(kru::platform::WriteFileReplacing(target, "inside " + std::to_string(round), &why)) << why;
    }
    EXPECT_EQ("inside 4", state.Read("database.json"));
    EXPECT_FALSE(fs::is_symlink(fs::path(target)));
    ExpectOutsideUntouched();
}

TEST(FileReplaceModeTest, KeepsTheModeOfTheFileItReplaces) {
    kru::test::ScratchFolder folder;
    // 0400 shows that the target need not be writable: a rename asks for write permission on the
    // folder, not on the file replaced.
    const mode_t modes[] = {0600, 0640, 0644, 0755, 0400};
    for (const mode_t mode : modes) {
        SCOPED_TRACE(mode);
        const std::string target = folder.Write("file", "old");
        ASSERT_EQ(0, chmod(target.c_str(), mode));
        std::string why;
        ASSERT_TRUE(kru::platform::WriteFileReplacing(target, "new", &why)) << why;
        EXPECT_EQ(mode, ModeOf(target));
        EXPECT_EQ("new", folder.Read("file"));
    }
    // umask can only be read by setting it, so the old mask is put back at once. With a mask of
    // 022 the new file should get 0666 & ~022 = 0644.
    const mode_t mask = umask(022);
    umask(mask);
    std::string why;
    ASSERT_TRUE(kru::platform::WriteFileReplacing(folder.File("fresh"), "new", &why)) << why;
    EXPECT_EQ(0666 & ~mask, ModeOf(folder.File("fresh"))) << "a new file gets the usual mode";
}

TEST(FileReplaceModeTest, AReadOnlyFolderGivesTheSystemsReason) {
    if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
    kru::test::ScratchFolder folder;
    const std::string target = folder.Write("database.json", "old");
    // Without write permission on the folder no new file can be made in it, although the target
    // itself could still be written.
    ASSERT_EQ(0, chmod(folder.path().c_str(), 0555));
    std::string why;
    EXPECT_FALSE(kru::platform::WriteFileReplacing(target, "new", &why));
    // Write permission returns before the checks, so the scratch folder can be emptied whatever
    // they find.
    chmod(folder.path().c_str(), 0755);
    EXPECT_EQ("cannot write " + target + ": Permission denied", why);
    EXPECT_EQ("old", folder.Read("database.json"));
}

TEST(FileReplaceModeTest, ANewFileOfALiveProcessIsKept) {
    kru::test::ScratchFolder folder;
    // Process 1 runs as long as the system does, and the other id is this test's own, so both
    // names belong to running processes.
    const std::string live[] = {"boards.ini.new1-1", "boards.ini.new" + std::to_string(getpid()) + "-1"};
    for (const std::string& name : live) folder.Write(name, "in progress");
    EXPECT_EQ(0, kru::platform::RemoveStaleReplacements(folder.path()));
    for (const std::string& name : live) EXPECT_TRUE(folder.Exists(name)) << name;
}

}  // namespace
