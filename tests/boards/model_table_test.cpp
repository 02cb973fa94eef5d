#include "boards/model_table.h"

#include <gtest/gtest.h>

#include <string>

// Each code finds the row of that code, and its PCI identifier the same row.
TEST(ModelTable, CodesAndPciIdsFindTheirOwnRow) {
    for (uint32_t code = 0; code < kModelCount; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(FindModelByCode(code).modelCode, code);
        EXPECT_EQ(&FindModelByPciId(ModelPciId(code)), &FindModelByCode(code));
    }
}

// A code past the table and an identifier of no row (another vendor's, a
// device past the table's) find the unknown model: one channel, enumerated,
// interface type 0.
TEST(ModelTable, AnythingPastTheTableIsTheUnknownModel) {
    const BoardModel& unknown = FindModelByCode(kUnknownModelCode);
    EXPECT_EQ(unknown.modelCode, uint32_t{kUnknownModelCode});
    EXPECT_EQ(std::string(unknown.name), "Unknown");
    EXPECT_EQ(unknown.channelCount, 1u);
    EXPECT_FALSE(unknown.passedOver);
    EXPECT_EQ(unknown.interfaceType, 0u);
    for (const uint32_t code : {uint32_t{kModelCount} + 1, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(&FindModelByCode(code), &unknown) << "code " << code;
    }
    for (const uint32_t pciId :
         {0u, ModelPciId(kModelCount), ModelPciId(0) + 1, ModelPciId(0) & 0xFFFF0000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(&FindModelByPciId(pciId), &unknown) << std::hex << "PCI id 0x" << pciId;
    }
}
