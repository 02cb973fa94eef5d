// ConfigurationSnapshot: the boards of one pass keyed by serial number,
// ascending as signed 32-bit numbers (0x80000000 and above come first). The
// first record inserted for a key stays.
#pragma once

#include <cstdint>
#include <map>

#include "board_record.h"

struct SerialNumberOrder {
    bool operator()(uint32_t a, uint32_t b) const { return static_cast<int32_t>(a) < static_cast<int32_t>(b); }
};

using ConfigurationSnapshot = std::map<uint32_t, BoardRecord, SerialNumberOrder>;
