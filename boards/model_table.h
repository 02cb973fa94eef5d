// The board models: one row per model code with everything the module knows
// of the model (PCI identifier, interface type, product name, channel count,
// whether the enumeration passes it over). Shared by the board enumeration,
// the objects it leads to and their tests. Adding a model is adding its row
// (docs/architecture.md).
#pragma once

#include <cstdint>

struct BoardModel {
    uint32_t modelCode;
    uint32_t pciId;
    uint32_t interfaceType;
    const char* name;
    uint32_t channelCount;  // channel objects of its interface object: 4 or 1
    bool passedOver;        // a test fixture: the enumeration leaves it out
};

enum : uint32_t {
    kModelCount = 18,        // codes 0..17 have a PCI identifier
    kUnknownModelCode = 18,  // any identifier not in the table
    kPixoVendorId = 0x1E6D,
};

// PCI identifier of model code k (0..17): device 0xA000 + k, vendor 0x1E6D.
constexpr uint32_t ModelPciId(uint32_t code) { return ((0xA000u + code) << 16) | kPixoVendorId; }

// The model of a PCI identifier, compared whole; code 18 with interface type
// 0 for any other identifier.
const BoardModel& FindModelByPciId(uint32_t pciId);

// The row of a model code; the row of code 18 ("Unknown", one channel) for
// every code above 17.
const BoardModel& FindModelByCode(uint32_t modelCode);

// The row's facts by model code.
// Display name: "Unknown" for 16 and every code above 17.
inline const char* ModelName(uint32_t modelCode) { return FindModelByCode(modelCode).name; }
// The two test-fixture board models (codes 14 and 15).
inline bool IsPassedOverModel(uint32_t modelCode) { return FindModelByCode(modelCode).passedOver; }
// 4 for codes 0, 1, 10 and 11, else 1.
inline uint32_t ChannelCount(uint32_t modelCode) { return FindModelByCode(modelCode).channelCount; }
