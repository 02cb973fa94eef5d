// Registry-editor export text ("REGEDIT4" files): the format of the native
// hive file, of the registry seeds and of the canonical exports tests compare.
//
// Names and string data are kept as the ANSI (Windows-1252) bytes the
// narrow registry calls see. A "Windows Registry Editor Version 5.00" file
// (8-bit, or UTF-16LE with its byte order mark) is read too; its strings are
// converted to Windows-1252 on the way in, and what the code page cannot
// hold is kept beside them, so that the file is written back in the form it
// was read in with every character of what nobody changed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kru::regtext {

// Value types, numbered as the registry numbers them.
enum : uint32_t { kNone = 0, kString = 1, kExpandString = 2, kBinary = 3, kDword = 4, kMultiString = 7 };

// The three forms of the file: the header, and how text is encoded.
enum class Form {
    kRegedit4,       // "REGEDIT4", 8-bit Windows-1252
    kVersion5,       // "Windows Registry Editor Version 5.00", 8-bit; string types in hex are UTF-16
    kVersion5Utf16,  // the same header, the whole file UTF-16LE with its byte order mark
};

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

// What a version 5 file held that the narrow names and data cannot: by the
// narrow key path (and value name), the path or name in UTF-8 as read from
// a UTF-16 file, and the string types' data in UTF-16LE bytes. Each is used
// in writing only while it still narrows to what the key or value holds.
struct Originals {
    using ValueId = std::pair<std::string, std::string>;  // key path, value name
    std::map<std::string, std::string> paths;
    std::map<ValueId, std::string> names;
    std::map<ValueId, std::vector<uint8_t>> data;
};

struct Document {
    std::vector<Key> keys;  // in file order
    Form form = Form::kRegedit4;
    Originals originals;
};

// Parses a whole file. On failure returns false and says what and where in
// error (the document is then incomplete and must not be used).
bool Parse(const std::string& bytes, Document& document, std::string& error);
// The same with the line apart: error says what is wrong, errorLine the
// 1-based line where (0 when the whole file is wrong).
bool Parse(const std::string& bytes, Document& document, std::string& error, size_t& errorLine);

// Text in the document's form: the header, then per key its line and its
// values in the given order, strings as "text" when they round-trip exactly
// (one final zero byte, none inside, no line breaks), 4-byte REG_DWORD as
// dword:, everything else as hex(N): lists (in a version 5 form the string
// types' data as UTF-16). A UTF-16 form has its byte order mark and CRLF
// line ends.
std::string Format(const Document& document);
// The same without the header: each key's block, ending in a blank line;
// for the UTF-16 form still UTF-8 text with LF line ends (see EncodeForm).
std::string FormatKeys(const Document& document);

// The pieces of Format, for a writer that builds the text itself: the
// header line of a form, a key path and one value's line (or lines, for a
// long hex list) as the form writes them with the originals of a document,
// and the whole text as the file's bytes (the UTF-16 form: byte order mark,
// UTF-16LE, CRLF; the others as they are).
const char* FormHeader(Form form);
std::string FormatPath(const std::string& path, const Originals& originals, Form form);
void FormatValue(std::string& out, const Value& value, const std::string& keyPath = std::string(),
                 const Originals& originals = Originals(), Form form = Form::kRegedit4);
std::string EncodeForm(const std::string& text, Form form);

// Whether 8-bit registry text ends inside a continued line: its last line
// that is not blank is a value's line ending in a backslash, which would
// take in whatever line is added after it.
bool EndsInsideContinuation(const std::string& bytes);

// The narrow (Windows-1252) form of UTF-8 text, a character the code page
// lacks becoming '?' per UTF-16 unit, as the narrow calls show it.
std::string NarrowFromUtf8(const std::string& utf8);

// The conversions between the forms the document keeps (narrow bytes, UTF-8
// originals, UTF-16LE data) and UTF-16 units, for a writer that goes through
// the wide registry calls: narrow and back as the narrow calls convert (a
// character the code page lacks becomes '?'), UTF-8 and back (an unpaired
// surrogate kept), little-endian bytes and back (an odd last byte dropped).
std::string NarrowFromUnits(const std::u16string& units);
std::u16string UnitsFromNarrow(const std::string& narrow);
std::string Utf8FromUnits(const std::u16string& units);
std::u16string UnitsFromUtf8(const std::string& text);
std::string Utf8FromNarrow(const std::string& narrow);
std::u16string UnitsFromBytes(const uint8_t* bytes, size_t count);
std::vector<uint8_t> BytesFromUnits(const std::u16string& units);

// Case-insensitive comparison as the registry compares names (ASCII and the
// Windows-1252 letters).
bool NamesEqual(const std::string& a, const std::string& b);
// Orders names the way the canonical export sorts keys.
bool NameLess(const std::string& a, const std::string& b);

}  // namespace kru::regtext
