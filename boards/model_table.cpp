#include "model_table.h"

namespace {

const BoardModel kModels[] = {
    {0, ModelPciId(0), 0x1, "PIXO PCI-2410"},
    {1, ModelPciId(1), 0x1, "PIXO PXI-2410"},
    {2, ModelPciId(2), 0x2, "PIXO PCI-2211"},
    {3, ModelPciId(3), 0x2, "PIXO PXI-2211"},
    {4, ModelPciId(4), 0x40, "PIXO PCI-2422"},
    {5, ModelPciId(5), 0x8, "PIXO PCI-2230"},
    {6, ModelPciId(6), 0x8, "PIXO PXI-2230"},
    {7, ModelPciId(7), 0x10, "PIXO PCI-2250"},
    {8, ModelPciId(8), 0x20, "PIXO PCI-2260"},
    {9, ModelPciId(9), 0x20, "PIXO PXI-2260"},
    {10, ModelPciId(10), 0x4, "PIXO PCI-2440"},
    {11, ModelPciId(11), 0x4, "PIXO PXI-2440"},
    {12, ModelPciId(12), 0x80, "PIXO PCI-2280"},
    {13, ModelPciId(13), 0x80, "PIXO PXI-2280"},
    {14, ModelPciId(14), 0x200, "PIXO PCI Digital Test Fixture"},
    {15, ModelPciId(15), 0x100, "PIXO PCI Analog Test Fixture"},
    {16, ModelPciId(16), 0x10, "Unknown"},
    {17, ModelPciId(17), 0x40, "PIXO PXI-2422"},
};
static_assert(sizeof(kModels) / sizeof(kModels[0]) == kModelCount, "one row per model code");

const BoardModel kUnknownModel = {kUnknownModelCode, 0, 0, "Unknown"};

}  // namespace

const BoardModel& FindModelByPciId(uint32_t pciId) {
    for (const BoardModel& model : kModels) {
        if (model.pciId == pciId) return model;
    }
    return kUnknownModel;
}

const char* ModelName(uint32_t modelCode) {
    return modelCode < kModelCount ? kModels[modelCode].name : kUnknownModel.name;
}
