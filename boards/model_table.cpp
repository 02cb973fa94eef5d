/*
 * Holds the board models as a compile-time table and finds a row by PCI identifier or by model
 * code. The code lookup indexes the table directly, so static assertions tie row position, code
 * and identifier together, and a misplaced row stops the build. Both lookups return a reference to
 * static data and fall back to one shared row, so callers need no null check.
 */
#include "model_table.h"

namespace {

constexpr bool kPassedOver = true;
constexpr bool kEnumerated = false;

// Row k is model code k.
constexpr BoardModel kModels[] = {
    // code, PCI identifier, interface type, name, channels, enumeration
    {0, ModelPciId(0), 0x1, "PIXO PCI-2410", 4, kEnumerated},
    {1, ModelPciId(1), 0x1, "PIXO PXI-2410", 4, kEnumerated},
    {2, ModelPciId(2), 0x2, "PIXO PCI-2211", 1, kEnumerated},
    {3, ModelPciId(3), 0x2, "PIXO PXI-2211", 1, kEnumerated},
    {4, ModelPciId(4), 0x40, "PIXO PCI-2422", 1, kEnumerated},
    {5, ModelPciId(5), 0x8, "PIXO PCI-2230", 1, kEnumerated},
    {6, ModelPciId(6), 0x8, "PIXO PXI-2230", 1, kEnumerated},
    {7, ModelPciId(7), 0x10, "PIXO PCI-2250", 1, kEnumerated},
    {8, ModelPciId(8), 0x20, "PIXO PCI-2260", 1, kEnumerated},
    {9, ModelPciId(9), 0x20, "PIXO PXI-2260", 1, kEnumerated},
    {10, ModelPciId(10), 0x4, "PIXO PCI-2440", 4, kEnumerated},
    {11, ModelPciId(11), 0x4, "PIXO PXI-2440", 4, kEnumerated},
    {12, ModelPciId(12), 0x80, "PIXO PCI-2280", 1, kEnumerated},
    {13, ModelPciId(13), 0x80, "PIXO PXI-2280", 1, kEnumerated},
    {14, ModelPciId(14), 0x200, "PIXO PCI Digital Test Fixture", 1, kPassedOver},
    {15, ModelPciId(15), 0x100, "PIXO PCI Analog Test Fixture", 1, kPassedOver},
    {16, ModelPciId(16), 0x10, "Unknown", 1, kEnumerated},
    {17, ModelPciId(17), 0x40, "PIXO PXI-2422", 1, kEnumerated},
};
static_assert(sizeof(kModels) / sizeof(kModels[0]) == kModelCount, "one row per model code");

// Row 3, for example, must carry code 3 and identifier 0xA0031E6D.
constexpr bool RowsInCodeOrder() {
    for (uint32_t code = 0; code < kModelCount; ++code) {
        if (kModels[code].modelCode != code || kModels[code].pciId != ModelPciId(code)) return false;
    }
    return true;
}
static_assert(RowsInCodeOrder(), "row k is model code k, with its PCI identifier");

// Interface type 0 shares no bit with any mask, so SetInterfaceFileSerial changes nothing for such
// a board.
constexpr BoardModel kUnknownModel = {kUnknownModelCode, 0, 0, "Unknown", 1, kEnumerated};

}  // namespace

const BoardModel& FindModelByPciId(uint32_t pciId) {
    for (const BoardModel& model : kModels) {
        if (model.pciId == pciId) return model;
    }
    return kUnknownModel;
}

const BoardModel& FindModelByCode(uint32_t modelCode) {
    // Code 17 is the last row; 18 and above must not index the array.
    return modelCode < kModelCount ? kModels[modelCode] : kUnknownModel;
}
