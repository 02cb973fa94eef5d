// The last pass's own record of its boards: the "LastInterface" section of
// pixoconf.ini, which every pass with a whole board list writes, one item a
// board: "img<k>=<serial number in decimal>,<interface name>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class LastInterfaceRecord {
public:
    LastInterfaceRecord() = default;
    // values: the items' values in the section's order; one that does not
    // read as "<decimal serial>,<name>" is left out, and of two items for
    // one serial number the first counts.
    explicit LastInterfaceRecord(const std::vector<std::string>& values);

    // The interface name the record gives the board (without ".iid"), or
    // nullopt when it names no such board.
    std::optional<std::string> NameOf(uint32_t serialNumber) const;

private:
    std::unordered_map<uint32_t, std::string> names_;
};

// The items of GetPrivateProfileSectionA's list ("key=value", each ended by
// a zero byte) as values: the text after each item's first '='.
std::vector<std::string> ProfileSectionValues(const char* list, size_t length);
