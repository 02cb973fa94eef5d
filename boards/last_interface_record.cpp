#include "boards/last_interface_record.h"

#include <cstring>

#include "boards/interface_name.h"

namespace {

bool ParseDecimal(const std::string& text, uint32_t& number) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > UINT32_MAX) return false;
    number = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

LastInterfaceRecord::LastInterfaceRecord(const std::vector<std::string>& values) {
    for (const std::string& value : values) {
        const size_t comma = value.find(',');
        uint32_t serialNumber = 0;
        if (comma == std::string::npos || !ParseDecimal(value.substr(0, comma), serialNumber)) continue;
        const std::string name = InterfaceNameOf(value.substr(comma + 1));
        if (!name.empty()) names_.emplace(serialNumber, name);
    }
}

std::optional<std::string> LastInterfaceRecord::NameOf(uint32_t serialNumber) const {
    const auto it = names_.find(serialNumber);
    if (it == names_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> ProfileSectionValues(const char* list, size_t length) {
    std::vector<std::string> values;
    for (size_t at = 0; at < length && list[at] != '\0';) {
        const size_t size = strnlen(list + at, length - at);
        const std::string item(list + at, size);
        const size_t equals = item.find('=');
        if (equals != std::string::npos) values.push_back(item.substr(equals + 1));
        at += size + 1;
    }
    return values;
}
