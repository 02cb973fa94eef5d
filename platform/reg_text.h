// Registry-editor export text ("REGEDIT4" files): the format of the native
// hive file, of the registry seeds and of the canonical exports tests compare.
//
// Names and string data are kept as the ANSI (Windows-1252) bytes the
// narrow registry calls see. A "Windows Registry Editor Version 5.00" file
// (8-bit, or UTF-16LE with its byte order mark) is read too; its strings are
// converted to Windows-1252 on the way in. Formatting always gives REGEDIT4.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kru::regtext {

// Value types, numbered as the registry numbers them.
enum : uint32_t { kNone = 0, kString = 1, kExpandString = 2, kBinary = 3, kDword = 4, kMultiString = 7 };

struct Value {
    std::string name;  // empty: the key's default value ("@")
    uint32_t type = kNone;
    std::vector<uint8_t> data;
    bool remove = false;  // a "name"=- line: delete the value
};

struct Key {
    std::string path;  // "HKEY_LOCAL_MACHINE\\SOFTWARE\\..." as written
    std::vector<Value> values;
    bool remove = false;  // a [-path] line: delete the key and its subtree
};

struct Document {
    std::vector<Key> keys;  // in file order
};

// Parses a whole file. On failure returns false and says what and where in
// error (the document is then incomplete and must not be used).
bool Parse(const std::string& bytes, Document& document, std::string& error);

// REGEDIT4 text: the header, then per key its line and its values in the
// given order, strings as "text" when they round-trip exactly (one final
// zero byte, none inside, no line breaks), 4-byte REG_DWORD as dword:,
// everything else as hex(N): lists.
std::string Format(const Document& document);
// The same without the header: each key's block, ending in a blank line.
std::string FormatKeys(const Document& document);
// One value's line (or lines, for a long hex list), appended to out.
void FormatValue(std::string& out, const Value& value);

// Case-insensitive comparison as the registry compares names (ASCII and the
// Windows-1252 letters).
bool NamesEqual(const std::string& a, const std::string& b);
// Orders names the way the canonical export sorts keys.
bool NameLess(const std::string& a, const std::string& b);

}  // namespace kru::regtext
