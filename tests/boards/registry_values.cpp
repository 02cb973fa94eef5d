/*
 * Builds registry values as raw bytes, writes them into a key and reads a whole key back for
 * comparison. The small makers fix the exact bytes and type, which WriteKey stores unchanged.
 * ReadKey returns what it finds in the order Sorted gives, so an expected list of several values
 * has to go through Sorted too before the two are compared. Failed registry calls are reported as
 * gtest failures, except that a key which does not open reads as nullopt.
 */
#include "registry_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "platform/winapi.h"

namespace kru::test {

// The slash in "95/NT" belongs to the key's name; only backslashes separate keys.
const char kDriverKeyPath[] = "SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT";
const char kHostFlagKeyPath[] = "Software\\Harnwick\\Consolux\\UserInterface";

// Adds 15 characters and the version to the 43 of the driver key, so "2.1" gives a path of 61.
std::string ConfigurationKeyPath(const std::string& version) {
    return std::string(kDriverKeyPath) + "\\" + version + "\\Configuration";
}

std::ostream& operator<<(std::ostream& out, const RegValue& value) {
    out << '"' << value.name << "\" type " << value.type << " [";
    // Unsigned, so that bytes from 0x80 up print as two hex digits and not as a negative number.
    // The text "img0" with its terminator prints as img0\x0.
    for (unsigned char c : value.data) {
        if (c >= 0x20 && c < 0x7f) {
            out << c;
        } else {
            out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
        }
    }
    return out << ']';
}

// The zero byte is appended as a one-character string, because appending the literal "\0" would
// add nothing.
RegValue Sz(const std::string& name, const std::string& text) { return {name, REG_SZ, text + std::string(1, '\0')}; }
RegValue UnterminatedSz(const std::string& name, const std::string& text) { return {name, REG_SZ, text}; }
RegValue Binary(const std::string& name, const std::string& bytes) { return {name, REG_BINARY, bytes}; }
RegValue Dword(const std::string& name, uint32_t number) {
    std::string bytes;
    // Lowest byte first, as REG_DWORD is stored: 0x0102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((number >> (8 * i)) & 0xff));
    return {name, REG_DWORD, bytes};
}

// An existing key is opened and keeps its other values. A failed assertion leaves only this
// function; the calling test runs on.
void WriteKey(HKEY root, const std::string& path, const RegValues& values) {
    UniqueHkey key;
    char noClass[1] = "";
    DWORD disposition = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, path.c_str(), 0, noClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                             nullptr, key.put(), &disposition))
        << path;
    for (const RegValue& value : values) {
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.get(), value.name.c_str(), 0, value.type,
                                                reinterpret_cast<const BYTE*>(value.data.data()),
                                                static_cast<DWORD>(value.data.size())))
            << value;
    }
}

std::optional<RegValues> ReadKey(HKEY root, const std::string& path) {
    UniqueHkey key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return std::nullopt;
    RegValues values;
    for (DWORD index = 0;; ++index) {
        char name[16384];
        // Both sizes are overwritten by each call, so they are set again for every value.
        DWORD nameSize = sizeof name;
        std::string data(65536, '\0');
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        const LONG status = RegEnumValueA(key.get(), index, name, &nameSize, nullptr, &type,
                                          reinterpret_cast<BYTE*>(&data[0]), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) break;
        // An ASSERT cannot be used in a function that returns a value, so the break below ends the
        // loop on failure.
        EXPECT_EQ(ERROR_SUCCESS, status) << "value " << index << " of " << path;
        if (status != ERROR_SUCCESS) break;
        data.resize(dataSize);
        values.push_back({std::string(name, nameSize), type, data});
    }
    return Sorted(std::move(values));
}

RegValues Sorted(RegValues values) {
    // Folds only the sort key. The names keep their spelling, so a changed letter case still fails
    // a comparison.
    auto folded = [](const std::string& name) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    };
    std::stable_sort(values.begin(), values.end(),
                     [&](const RegValue& a, const RegValue& b) { return folded(a.name) < folded(b.name); });
    return values;
}

std::optional<RegValues> Sorted(std::optional<RegValues> values) {
    // The moved vector picks the plain overload, so this does not call itself.
    if (values) values = Sorted(std::move(*values));
    return values;
}

}  // namespace kru::test
