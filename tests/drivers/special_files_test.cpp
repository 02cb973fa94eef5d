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

}  // namespace
