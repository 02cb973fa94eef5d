// The embedded default machine holds what its README promises: the boards
// the bookkeeping needs and interface files that show each camera path.
#include <gtest/gtest.h>

#include "boards/model_table.h"
#include "platform/pixo.h"
#include "platform/pixocfm.h"
#include "tests/drivers/test_environment.h"
#include "tests/support/test_folders.h"

namespace {

const std::string kDemo = kru::test::SourceFolder() + "/demo";

TEST(DemoMachine, BoardsCoverEveryKindOfBoard) {
    kru::launch::ScopedEnv boards("PIXO_BOARDS", kDemo + "/boards.ini");
    uint32_t count = 0;
    ASSERT_EQ(imgGetNumBoards(&count), 0);
    ASSERT_EQ(count, 4u);
    const struct {
        uint32_t serial, pciId;
    } rows[] = {{0x00A1B2C3, ModelPciId(0)},
                {0x00C0FFEE, ModelPciId(7)},
                {0x00D1E2F3, ModelPciId(2)},
                {0x00E0E0E0, 0x12345678}};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        uint32_t serial = 0, pciId = 0, revision = 0;
        ASSERT_EQ(imgGetSerialNumber(i, &serial), 0);
        EXPECT_EQ(serial, rows[i].serial);
        EXPECT_EQ(imgGetBoardPCIID(serial, &pciId), 0);
        EXPECT_EQ(pciId, rows[i].pciId);
        EXPECT_EQ(imgGetBoardRevision(serial, &revision), 0);
    }
    for (uint32_t code = 0; code < kModelCount; ++code) EXPECT_NE(rows[3].pciId, ModelPciId(code));
}

TEST(DemoMachine, InterfaceFilesShowEachCameraPath) {
    kru::launch::ScopedEnv data("PIXO_DATA_DIR", kDemo + "/data");
    const struct {
        const char* name;
        uint32_t type, serial;
        bool camera[kMaxChannels];
    } rows[] = {
        // Another machine's serial; old style, two channels without a camera.
        {"img0.iid", 0x1, 0x00B0B0B0, {true, true, false, false}},
        {"img1.iid", 0x10, 0x00C0FFEE, {true, false, false, false}},
        {"img3.iid", 0x10, 0x005A5A01, {false, false, false, false}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        InterfaceFile* file = nullptr;
        ASSERT_EQ(imgrOpenInterfaceName(&file, row.name), 0);
        const InterfaceDescription& description = *file->description;
        EXPECT_EQ(description.interfaceType, row.type);
        EXPECT_EQ(description.serialNumber, row.serial);
        for (int i = 0; i < kMaxChannels; ++i) EXPECT_EQ(description.camera[i] != nullptr, row.camera[i]) << i;
        EXPECT_EQ(imgrDispose(file), 0);
    }
    // New style: the camera is judged by its file.
    EXPECT_NE(CameraInfo("area-scan.icd", false).valid, 0);
    EXPECT_EQ(CameraInfo("spare.icd", false).valid, 0);
    // Board 2's name never has a file.
    InterfaceFile* file = nullptr;
    EXPECT_NE(imgrOpenInterfaceName(&file, "img2.iid"), 0);
}

}  // namespace
