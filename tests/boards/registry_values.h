// Registry states for the tests of the serial-number map: the values of one
// key written and read back through the registry calls the module uses, so
// that a table row reads the same on the stand-in and on the real registry.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/winapi.h"

namespace kru::test {

struct RegValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;  // the raw bytes

    bool operator==(const RegValue& other) const {
        return name == other.name && type == other.type && data == other.data;
    }
};

std::ostream& operator<<(std::ostream& out, const RegValue& value);

// REG_SZ with its terminating zero byte, as the driver writes it.
RegValue Sz(const std::string& name, const std::string& text);
// REG_SZ without the zero byte, as some other writers leave it.
RegValue UnterminatedSz(const std::string& name, const std::string& text);
RegValue Dword(const std::string& name, uint32_t number);
RegValue Binary(const std::string& name, const std::string& bytes);

using RegValues = std::vector<RegValue>;

// Creates the key (and its parents) and writes the values in order. Fails the
// test when a call fails.
void WriteKey(HKEY root, const std::string& path, const RegValues& values);
// The values sorted by name without regard to case (registries differ in
// the order they enumerate); nullopt when the key does not exist.
std::optional<RegValues> ReadKey(HKEY root, const std::string& path);
// The same order, for expected states.
RegValues Sorted(RegValues values);
std::optional<RegValues> Sorted(std::optional<RegValues> values);

// Where the driver and the host keep what the map touches.
extern const char kDriverKeyPath[];
extern const char kHostFlagKeyPath[];
// The configuration key of driver version `version`.
std::string ConfigurationKeyPath(const std::string& version);

}  // namespace kru::test
