// The board models: PCI identifier to model code, interface type, product
// name and channel count. Shared by the board enumeration, the objects it
// leads to and their tests.
#pragma once

#include <cstdint>

struct BoardModel {
    uint32_t modelCode;
    uint32_t pciId;
    uint32_t interfaceType;
    const char* name;
};

enum : uint32_t {
    kModelCount = 18,            // codes 0..17 have a PCI identifier
    kUnknownModelCode = 18,      // any identifier not in the table
    kPixoVendorId = 0x1E6D,
};

// PCI identifier of model code k (0..17): device 0xA000 + k, vendor 0x1E6D.
constexpr uint32_t ModelPciId(uint32_t code) { return ((0xA000u + code) << 16) | kPixoVendorId; }

// The model of a PCI identifier, compared whole; code 18 with interface type
// 0 for any other identifier.
const BoardModel& FindModelByPciId(uint32_t pciId);

// Display name of a model code: "Unknown" for 16 and every code above 17.
const char* ModelName(uint32_t modelCode);

// The two test-fixture board models (codes 14 and 15), which the enumeration
// passes over.
constexpr bool IsPassedOverModel(uint32_t code) { return code == 14 || code == 15; }

// 4 for codes 0, 1, 10 and 11, else 1.
constexpr uint32_t ChannelCount(uint32_t code) { return (code == 0 || code == 1 || code == 10 || code == 11) ? 4 : 1; }
