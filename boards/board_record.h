// BoardRecord: one installed board, a plain value.
#pragma once

#include <cstdint>
#include <string>

struct BoardRecord {
    uint32_t serialNumber = 0;
    uint32_t modelCode = 0;
    uint32_t interfaceType = 0;
    uint32_t pciId = 0;
    uint32_t revision = 0;
    // "<stored name>.iid" when the board's interface file opened in this
    // pass, else the bare name assigned in this pass (e.g. "img1").
    std::string interfaceName;
};
