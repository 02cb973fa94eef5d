// The forms of a value the database or a file may lack: "-" in text, null
// in JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "explorer/database/text_format.h"

namespace kru::consolux {

inline std::string Decimal(const std::optional<uint32_t>& value) { return value ? std::to_string(*value) : "-"; }
inline std::string Hex(const std::optional<uint32_t>& value) { return value ? kru::host::FormatHex(*value) : "-"; }
inline nlohmann::ordered_json JsonNumber(const std::optional<uint32_t>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}
inline nlohmann::ordered_json JsonText(const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace kru::consolux
