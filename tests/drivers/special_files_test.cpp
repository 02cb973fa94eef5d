// FIFOs and folders where the drivers expect files: a FIFO would block an
// open until some writer comes, so every read and write of the drivers must
// refuse it at once. alarm() turns a hang into a failure of the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ktini.h"
#include "platform/pixo.h"
#include "platform/pixocfm.h"
#include "tests/drivers/test_environment.h"

namespace {

class SpecialFiles : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { alarm(30); }
    void TearDown() override { alarm(0); }

    // Puts a FIFO or a folder at the name, as the parameter says.
    void Plant(const std::string& name) {
        const std::string path = folder_.File(name);
        ASSERT_EQ(0, std::string(GetParam()) == "FIFO" ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0700));
    }

    kru::test::ScratchFolder folder_;
    kru::launch::ScopedEnv data_{"PIXO_DATA_DIR", folder_.path()};
    kru::launch::ScopedEnv boards_{"PIXO_BOARDS", folder_.File("boards.ini")};
};

TEST_P(SpecialFiles, BoardListFailsWithNoBoards) {
    Plant("boards.ini");
    uint32_t count = 7;
    EXPECT_NE(imgGetNumBoards(&count), 0);
    EXPECT_EQ(count, 0u);
}

TEST_P(SpecialFiles, InterfaceFileNeitherOpensNorIsSavedOver) {
    folder_.Write("img0.iid", "[interface]\ntype = 1\nserial = 5\n[channel0]\ncamera = cam.icd\n");
    Plant("img1.iid");
    Plant("cam.icd");
    InterfaceFile* file = nullptr;
    EXPECT_NE(imgrOpenInterfaceName(&file, "img1.iid"), 0);
    ASSERT_EQ(imgrOpenInterfaceName(&file, "img0.iid"), 0);
    EXPECT_EQ(file->description->camera[0], nullptr) << "a camera file that is not a file is no camera";
    EXPECT_NE(imgrSaveInterface(file, "img1.iid"), 0);
    EXPECT_EQ(imgrDispose(file), 0);
}

TEST_P(SpecialFiles, IniFileIsNotWrittenOver) {
    Plant("pixoconf.ini");
    UniqueIni ini(IniNew(0));
    ASSERT_TRUE(ini);
    ASSERT_EQ(IniPutString(ini.get(), "LastInterface", "img0", "1,img0"), 0);
    EXPECT_NE(IniWriteToFile(ini.get(), folder_.File("pixoconf.ini").c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFiles, ::testing::Values("FIFO", "folder"));

// Files named as Windows devices can only be made here: the name is refused
// though a readable interface file has it, and names that only look like
// one open.
TEST(DeviceNames, AreRefusedEvenWhereAFileHasThem) {
    kru::test::ScratchFolder folder;
    kru::launch::ScopedEnv data{"PIXO_DATA_DIR", folder.path()};
    const struct {
        const char* name;
        bool opens;
    } rows[] = {
        {"CON", false},         {"nul.iid", false},   {"com1.iid", false}, {"Lpt9.iid", false}, {"aux .iid", false},
        {"conout$.iid", false}, {"prn.x.iid", false}, {"COM0", false},     {"com10.iid", true}, {"console.iid", true},
        {"comx.iid", true},     {"nul2.iid", true},   {"lpt.iid", true},   {"xcon.iid", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        folder.Write(row.name, "[interface]\ntype = 1\nserial = 5\n");
        InterfaceFile* file = nullptr;
        EXPECT_EQ(imgrOpenInterfaceName(&file, row.name) == 0, row.opens);
        EXPECT_EQ(file != nullptr, row.opens);
        if (file != nullptr) {
            EXPECT_EQ(imgrDispose(file), 0);
        }
    }
}

}  // namespace
