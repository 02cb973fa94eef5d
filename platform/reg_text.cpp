#include "platform/reg_text.h"

#include <cstdio>

#include "platform/cp1252.h"

namespace kru::regtext {
namespace {

const char kHeader4[] = "REGEDIT4";
const char kHeader5[] = "Windows Registry Editor Version 5.00";
const char* const kRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

}  // namespace

// A character the code page lacks becomes '?', as the narrow calls show it.
std::string NarrowFromUnits(const std::u16string& units) {
    std::string narrow;
    narrow.reserve(units.size());
    for (char16_t unit : units) {
        uint8_t byte = 0;
        if (!cp1252::FromUtf16(unit, byte)) byte = '?';
        narrow.push_back(char(byte));
    }
    return narrow;
}

std::u16string UnitsFromBytes(const uint8_t* bytes, size_t count) {
    std::u16string units;
    units.reserve(count / 2);
    for (size_t i = 0; i + 1 < count; i += 2) units.push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
    return units;
}

std::vector<uint8_t> BytesFromUnits(const std::u16string& units) {
    std::vector<uint8_t> bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units) {
        bytes.push_back(uint8_t(unit));
        bytes.push_back(uint8_t(unit >> 8));
    }
    return bytes;
}

std::u16string UnitsFromNarrow(const std::string& narrow) {
    std::u16string units;
    units.reserve(narrow.size());
    for (char ch : narrow) units.push_back(cp1252::ToUtf16(uint8_t(ch)));
    return units;
}

// UTF-16 units as UTF-8, an unpaired surrogate encoded as a three-byte
// sequence of its own, so that every unit comes back as it was.
std::string Utf8FromUnits(const std::u16string& units) {
    std::string text;
    text.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t code = units[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (code < 0x80) {
            text.push_back(char(code));
        } else if (code < 0x800) {
            text.push_back(char(0xC0 | code >> 6));
            text.push_back(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            text.push_back(char(0xE0 | code >> 12));
            text.push_back(char(0x80 | (code >> 6 & 0x3F)));
            text.push_back(char(0x80 | (code & 0x3F)));
        } else {
            text.push_back(char(0xF0 | code >> 18));
            text.push_back(char(0x80 | (code >> 12 & 0x3F)));
            text.push_back(char(0x80 | (code >> 6 & 0x3F)));
            text.push_back(char(0x80 | (code & 0x3F)));
        }
    }
    return text;
}

// The inverse of Utf8FromUnits (its text only ever comes from there or is
// ASCII the parser wrote).
std::u16string UnitsFromUtf8(const std::string& text) {
    std::u16string units;
    units.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (size_t k = 1; k < length && i + k < text.size(); ++k) code = code << 6 | (uint8_t(text[i + k]) & 0x3F);
        i += length;
        if (code >= 0x10000) {
            units.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(char16_t(code));
        }
    }
    return units;
}

std::string Utf8FromNarrow(const std::string& narrow) { return Utf8FromUnits(UnitsFromNarrow(narrow)); }

namespace {

// Narrows text read from a UTF-16 file; keeps the UTF-8 original in kept
// when the code page cannot hold all of it.
std::string NarrowKeeping(const std::string& utf8, std::string& kept) {
    std::string narrow = NarrowFromUtf8(utf8);
    if (Utf8FromNarrow(narrow) != utf8) kept = utf8;
    return narrow;
}

// The text to write for a narrow name or path, with its original if any.
template <class Id>
std::string TextFor(const std::string& narrow, const std::map<Id, std::string>& originals, const Id& id, Form form) {
    if (form != Form::kVersion5Utf16) return narrow;
    const auto kept = originals.find(id);
    if (kept != originals.end() && NarrowFromUtf8(kept->second) == narrow) return kept->second;
    return Utf8FromNarrow(narrow);
}

// Keeps what was read when narrowing lost some of it.
template <class Id, class Original>
void Keep(std::map<Id, Original>& originals, const Id& id, Original original) {
    if (!original.empty()) originals.emplace(id, std::move(original));
}

bool IsStringType(uint32_t type) { return type == kString || type == kExpandString || type == kMultiString; }

// Appends text[begin, end) to out without its leading blanks and its
// trailing blanks and carriage return.
void AppendTrimmed(const std::string& text, size_t begin, size_t end, std::string& out) {
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
    out.append(text, begin, end - begin);
}

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Whether a value's data ends at text[pos]: nothing follows but blanks and
// a ';' comment (a '#' there is no comment: the registry editor drops the
// value).
bool AtDataEnd(const std::string& text, size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    return pos == text.size() || text[pos] == ';';
}

// Where a hex list that begins at text[pos] ends: at a ';' comment or the
// line's end.
size_t HexDataEnd(const std::string& text, size_t pos) {
    const size_t comment = text.find(';', pos);
    return comment == std::string::npos ? text.size() : comment;
}

// Reads a quoted text starting at text[pos] == '"'; pos ends past the
// closing quote. Only \\ and \" are escapes, as the registry editor writes.
bool ReadQuoted(const std::string& text, size_t& pos, std::string& out, std::string& error) {
    out.clear();
    // Runs without a quote or an escape go in at once.
    for (++pos; pos < text.size();) {
        size_t stop = pos;
        while (stop < text.size() && text[stop] != '"' && text[stop] != '\\') ++stop;
        if (stop == text.size()) break;
        out.append(text, pos, stop - pos);
        pos = stop;
        if (text[pos] == '"') {
            ++pos;
            return true;
        }
        if (pos + 1 >= text.size() || (text[pos + 1] != '\\' && text[pos + 1] != '"')) {
            error = "unknown escape in quoted text";
            return false;
        }
        out.push_back(text[pos + 1]);
        pos += 2;
    }
    error = "quoted text without its closing quote";
    return false;
}

bool ReadHexList(const std::string& text, std::vector<uint8_t>& data, std::string& error) {
    size_t pos = 0;
    data.clear();
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (pos >= text.size()) break;
        const int high = HexDigit(text[pos]);
        const int low = pos + 1 < text.size() ? HexDigit(text[pos + 1]) : -1;
        if (high < 0 || low < 0) {
            error = "bad byte in hex list";
            return false;
        }
        data.push_back(uint8_t(high * 16 + low));
        pos += 2;
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (pos < text.size()) {
            if (text[pos] != ',') {
                error = "hex bytes must be separated by commas";
                return false;
            }
            ++pos;
            // A trailing comma is allowed; a missing byte between two is not.
            size_t next = pos;
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
            if (next < text.size() && text[next] == ',') {
                error = "empty byte in hex list";
                return false;
            }
        }
    }
    return true;
}

bool ParseKeyLine(const std::string& line, bool utf16File, Key& key, Originals& originals, std::string& error) {
    if (line.size() < 3 || line.back() != ']') {
        error = "key line without its closing bracket";
        return false;
    }
    std::string path = line.substr(1, line.size() - 2);
    if (!path.empty() && path[0] == '-') {
        key.remove = true;
        path.erase(0, 1);
    }
    const size_t slash = path.find('\\');
    const std::string root = path.substr(0, slash);
    bool known = false;
    for (const char* name : kRoots) {
        if (NamesEqual(root, name)) {
            path.replace(0, root.size(), name);
            known = true;
        }
    }
    if (!known) {
        error = "key outside HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER";
        return false;
    }
    if (path.find('\0') != std::string::npos) {
        error = "zero byte in a key name";
        return false;
    }
    // A path may end in backslashes, which name no key of their own.
    while (path.size() > root.size() && path.back() == '\\') path.pop_back();
    if (path.find("\\\\") != std::string::npos) {
        error = "empty key name in path";
        return false;
    }
    std::string kept;
    key.path = utf16File ? NarrowKeeping(path, kept) : path;
    Keep(originals.paths, key.path, std::move(kept));
    return true;
}

// text: a buffer of the parse, kept between values so that a file of many
// strings allocates for each one only its data.
bool ParseValueLine(const std::string& line, bool unicodeFile, bool utf16File, const std::string& keyPath, Value& value,
                    Originals& originals, std::string& text, std::string& error) {
    size_t pos = 0;
    if (line[0] == '@') {
        value.name.clear();
        pos = 1;
    } else if (!ReadQuoted(line, pos, value.name, error)) {
        return false;
    }
    if (utf16File) {
        std::string kept;
        value.name = NarrowKeeping(value.name, kept);
        Keep(originals.names, {keyPath, value.name}, std::move(kept));
    }
    // Made only when an original is kept: most values keep none.
    const auto id = [&] { return Originals::ValueId{keyPath, value.name}; };
    if (value.name.find('\0') != std::string::npos) {
        error = "zero byte in a value name";
        return false;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') {
        error = "value name not followed by '='";
        return false;
    }
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos < line.size() && line[pos] == '"') {
        size_t at = pos;
        if (!ReadQuoted(line, at, text, error)) return false;
        if (!AtDataEnd(line, at)) {
            error = "text after the closing quote";
            return false;
        }
        value.type = kString;
        if (utf16File) {
            std::string kept;
            text = NarrowKeeping(text, kept);
            if (!kept.empty()) Keep(originals.data, id(), BytesFromUnits(UnitsFromUtf8(kept) + u'\0'));
        }
        // Room for the zero byte at once: no second allocation for it.
        value.data.reserve(text.size() + 1);
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        return true;
    }
    const std::string rest = line.substr(pos);
    if (!rest.empty() && rest[0] == '-' && AtDataEnd(rest, 1)) {
        value.remove = true;
        return true;
    }
    if (rest.compare(0, 6, "dword:") == 0) {
        size_t first = 6;
        while (first < rest.size() && (rest[first] == ' ' || rest[first] == '\t')) ++first;
        size_t last = first;
        while (last < rest.size() && HexDigit(rest[last]) >= 0) ++last;
        if (!AtDataEnd(rest, last)) {
            error = "bad hex digit in dword";
            return false;
        }
        const std::string digits = rest.substr(first, last - first);
        if (digits.empty() || digits.size() > 8) {
            error = "dword needs one to eight hex digits";
            return false;
        }
        uint32_t number = 0;
        for (char ch : digits) {
            const int digit = HexDigit(ch);
            if (digit < 0) {
                error = "bad hex digit in dword";
                return false;
            }
            number = number * 16 + uint32_t(digit);
        }
        value.type = kDword;
        value.data = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16), uint8_t(number >> 24)};
        return true;
    }
    size_t listStart = 0;
    if (rest.compare(0, 4, "hex:") == 0) {
        value.type = kBinary;
        listStart = 4;
    } else if (rest.compare(0, 4, "hex(") == 0) {
        const size_t close = rest.find("):", 4);
        if (close == std::string::npos || close == 4 || close > 12) {
            error = "bad hex(type): prefix";
            return false;
        }
        uint32_t type = 0;
        for (size_t i = 4; i < close; ++i) {
            const int digit = HexDigit(rest[i]);
            if (digit < 0) {
                error = "bad hex digit in value type";
                return false;
            }
            type = type * 16 + uint32_t(digit);
        }
        value.type = type;
        listStart = close + 2;
    } else {
        error = "unknown value format";
        return false;
    }
    if (!ReadHexList(rest.substr(listStart, HexDataEnd(rest, listStart) - listStart), value.data, error)) return false;
    // The string types end in a zero, added when the list lacks it (a
    // version 5 file's in UTF-16, so two bytes).
    const size_t unit = unicodeFile ? 2 : 1;
    if ((value.type == kExpandString || value.type == kMultiString) && value.data.size() >= unit &&
        value.data.size() % unit == 0 &&
        (value.data.back() != 0 || (unit == 2 && value.data[value.data.size() - 2] != 0))) {
        value.data.insert(value.data.end(), unit, 0);
    }
    // Version 5 files hold the string types as UTF-16; the narrow calls see
    // them in the ANSI code page.
    if (unicodeFile && IsStringType(value.type)) {
        const std::string narrow = NarrowFromUnits(UnitsFromBytes(value.data.data(), value.data.size()));
        if (BytesFromUnits(UnitsFromNarrow(narrow)) != value.data) Keep(originals.data, id(), value.data);
        value.data.assign(narrow.begin(), narrow.end());
        // An odd count of bytes leaves its last unit unended: the narrow
        // data ends in its zero as an 8-bit file's would, so that each form
        // writes what reads back the same.
        if ((value.type == kExpandString || value.type == kMultiString) && !value.data.empty() &&
            value.data.back() != 0) {
            value.data.push_back(0);
        }
    }
    return true;
}

void AppendQuoted(std::string& out, const char* text, size_t size) {
    out.push_back('"');
    // Runs without a character to escape go in at once.
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] != '\\' && text[i] != '"') continue;
        out.append(text + start, i - start);
        out.push_back('\\');
        start = i;
    }
    out.append(text + start, size - start);
    out.push_back('"');
}

void AppendQuoted(std::string& out, const std::string& text) { AppendQuoted(out, text.data(), text.size()); }

// Text data that one final zero ends, with no zero inside and no line break:
// a string of any unit, or a value's bytes as they are (no string made).
template <class Units>
bool IsPlainText(const Units& text) {
    if (text.empty() || text.back() != 0) return false;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const auto unit = text[i];
        if (unit == 0 || unit == '\r' || unit == '\n') return false;
    }
    return true;
}

void AppendValue(std::string& out, const Value& value, const std::string& keyPath, const Originals& originals,
                 Form form) {
    const size_t lineStart = out.size();
    if (value.name.empty()) {
        out += '@';
    } else if (form != Form::kVersion5Utf16) {
        AppendQuoted(out, value.name);  // the 8-bit forms hold the narrow name
    } else {
        AppendQuoted(out, TextFor(value.name, originals.names, Originals::ValueId{keyPath, value.name}, form));
    }
    out += '=';
    if (value.remove) {
        out += "-\n";
        return;
    }
    if (form == Form::kRegedit4 && value.type == kString && IsPlainText(value.data)) {
        AppendQuoted(out, reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1);
        out += '\n';
        return;
    }
    // A version 5 form holds the string types as UTF-16: what was read while
    // it still narrows to the data, else the data widened.
    std::vector<uint8_t> data = value.data;
    if (form != Form::kRegedit4 && IsStringType(value.type)) {
        const std::string narrow(value.data.begin(), value.data.end());
        const auto kept = originals.data.find(Originals::ValueId{keyPath, value.name});
        data = kept != originals.data.end() &&
                       NarrowFromUnits(UnitsFromBytes(kept->second.data(), kept->second.size())) == narrow
                   ? kept->second
                   : BytesFromUnits(UnitsFromNarrow(narrow));
    }
    const std::string narrowText(value.data.begin(), value.data.end());
    if (value.type == kString && form == Form::kVersion5Utf16 && data.size() % 2 == 0 &&
        IsPlainText(UnitsFromBytes(data.data(), data.size()))) {
        std::u16string units = UnitsFromBytes(data.data(), data.size());
        units.pop_back();
        AppendQuoted(out, Utf8FromUnits(units));
        out += '\n';
        return;
    }
    if (value.type == kString && form != Form::kVersion5Utf16 && IsPlainText(narrowText) &&
        (form == Form::kRegedit4 || data == BytesFromUnits(UnitsFromNarrow(narrowText)))) {
        AppendQuoted(out, narrowText.substr(0, narrowText.size() - 1));
        out += '\n';
        return;
    }
    char buffer[32];
    if (value.type == kDword && value.data.size() == 4) {
        const uint32_t number = uint32_t(value.data[0]) | uint32_t(value.data[1]) << 8 | uint32_t(value.data[2]) << 16 |
                                uint32_t(value.data[3]) << 24;
        std::snprintf(buffer, sizeof buffer, "dword:%08x\n", number);
        out += buffer;
        return;
    }
    if (value.type == kBinary) {
        out += "hex:";
    } else {
        std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
        out += buffer;
    }
    // Wrapped as the registry editor wraps: lines under 80 columns, each
    // ending in ",\" and the next indented by two spaces.
    size_t column = out.size() - lineStart;
    for (size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", data[i]);
        out += buffer;
        column += 2;
        if (i + 1 < data.size()) {
            out += ',';
            ++column;
            if (column >= 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    out += '\n';
}

}  // namespace

void FormatValue(std::string& out, const Value& value, const std::string& keyPath, const Originals& originals,
                 Form form) {
    AppendValue(out, value, keyPath, originals, form);
}

namespace {

// FoldCase of every byte, looked up rather than worked out per byte.
struct FoldTable {
    uint8_t fold[256] = {};
    constexpr FoldTable() {
        for (int byte = 0; byte < 256; ++byte) fold[byte] = cp1252::FoldCase(uint8_t(byte));
    }
};
constexpr FoldTable kFolds;

}  // namespace

bool NamesEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // Bytes that are equal need no folding; most of two names are.
    const uint8_t* x = reinterpret_cast<const uint8_t*>(a.data());
    const uint8_t* y = reinterpret_cast<const uint8_t*>(b.data());
    for (size_t i = 0; i < a.size(); ++i) {
        if (x[i] != y[i] && kFolds.fold[x[i]] != kFolds.fold[y[i]]) return false;
    }
    return true;
}

bool NameLess(const std::string& a, const std::string& b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        const uint8_t x = cp1252::FoldCase(uint8_t(a[i]));
        const uint8_t y = cp1252::FoldCase(uint8_t(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

std::string NarrowFromUtf8(const std::string& utf8) { return NarrowFromUnits(UnitsFromUtf8(utf8)); }

namespace {

// Where a value line's data begins: past its name and '='; npos when the
// line has no such start (ParseValueLine then says what is wrong).
size_t DataStart(const std::string& line) {
    size_t pos = 0;
    std::string name, error;
    if (line[0] == '@') {
        pos = 1;
    } else if (!ReadQuoted(line, pos, name, error)) {
        return std::string::npos;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') return std::string::npos;
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    return pos;
}

// A hex list that goes on over several lines, as the registry editor reads
// it: a line that breaks after a comma (or right after "hex:") with a
// backslash, a ';' comment after it, goes on at the next line that is not
// blank or a ';' comment; a file may end there. The list is gathered into
// line, its comments dropped; index ends at its last line. What the editor
// drops the value for is refused: a break that does not follow a comma, a
// line of a backslash alone, a '#' comment inside the list.
bool JoinHexLines(const std::string& text, const std::vector<std::pair<size_t, size_t>>& lines, size_t& index,
                  std::string& line, std::string& error) {
    const size_t data = DataStart(line);
    if (data == std::string::npos || line.compare(data, 3, "hex") != 0) return true;
    std::string piece = line.substr(data);
    line.resize(data);
    for (bool first = true;; first = false) {
        piece.resize(HexDataEnd(piece, 0));
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.pop_back();
        if (piece.empty() || piece.back() != '\\') {
            line += piece;
            return true;
        }
        piece.pop_back();
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.pop_back();
        if (piece.empty() || (piece.back() != ',' && !(first && piece.back() == ':'))) {
            error = "a hex list continued other than after a comma";
            return false;
        }
        line += piece;
        for (;;) {
            if (++index >= lines.size()) return true;  // the file ends inside the list: it is whole
            piece.clear();
            AppendTrimmed(text, lines[index].first, lines[index].second, piece);
            if (piece.empty() || piece[0] == ';') continue;
            if (piece[0] == '#') {
                error = "a '#' comment inside a continued hex list";
                return false;
            }
            break;
        }
    }
}

}  // namespace

bool Parse(const std::string& bytes, Document& document, std::string& error) {
    size_t line = 0;
    if (Parse(bytes, document, error, line)) return true;
    if (line != 0) error = "line " + std::to_string(line) + ": " + error;
    return false;
}

bool Parse(const std::string& bytes, Document& document, std::string& error, size_t& errorLine) {
    errorLine = 0;
    document.keys.clear();
    document.originals = Originals();
    std::string text;
    // A UTF-16 file is parsed as UTF-8 (its structure is ASCII); names and
    // strings are narrowed as they are read.
    const bool utf16File = bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE;
    if (utf16File) {
        text = Utf8FromUnits(UnitsFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()) + 2, bytes.size() - 2));
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = bytes.substr(3);
    } else {
        text = bytes;
    }
    // Line ends of any kind: CRLF and LF as they are (a CR before LF is
    // trimmed with the line), a CR alone as LF. Text without a CR is not
    // copied again.
    for (size_t cr = text.find('\r'); cr != std::string::npos; cr = text.find('\r', cr + 1)) {
        if (cr + 1 >= text.size() || text[cr + 1] != '\n') text[cr] = '\n';
    }

    // Where each line begins and ends; the line itself is copied into one
    // reused buffer.
    std::vector<std::pair<size_t, size_t>> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.emplace_back(start, end);
        start = end + 1;
    }

    bool haveHeader = false;
    bool unicodeFile = false;
    std::string line;
    std::string quoted;
    for (size_t index = 0; index < lines.size(); ++index) {
        const size_t lineNumber = index + 1;
        line.clear();
        AppendTrimmed(text, lines[index].first, lines[index].second, line);
        auto fail = [&](const std::string& what) {
            error = what;
            errorLine = lineNumber;
            return false;
        };
        if (!haveHeader) {
            // The header is the first line: the registry editor refuses a
            // file that begins with a blank line.
            if (line.empty() && index + 1 < lines.size())
                return fail("not a registry file (the first line is not REGEDIT4)");
            if (line.empty()) continue;
            if (line == kHeader4) {
                unicodeFile = false;
            } else if (line == kHeader5) {
                unicodeFile = true;
            } else {
                return fail("not a registry file (no REGEDIT4 header)");
            }
            haveHeader = true;
            continue;
        }
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            Key key;
            if (!ParseKeyLine(line, utf16File, key, document.originals, error)) return fail(error);
            document.keys.push_back(std::move(key));
            continue;
        }
        if (line[0] == '"' || line[0] == '@') {
            if (document.keys.empty()) return fail("value before the first key line");
            if (document.keys.back().remove) return fail("value under a deleted key");
            if (!JoinHexLines(text, lines, index, line, error)) return fail(error);
            Value value;
            if (!ParseValueLine(line, unicodeFile, utf16File, document.keys.back().path, value, document.originals,
                                quoted, error))
                return fail(error);
            document.keys.back().values.push_back(std::move(value));
            continue;
        }
        return fail("unrecognised line");
    }
    if (!haveHeader) {
        error = "empty file (no REGEDIT4 header)";
        return false;
    }
    document.form = !unicodeFile ? Form::kRegedit4 : utf16File ? Form::kVersion5Utf16 : Form::kVersion5;
    return true;
}

bool EndsInsideContinuation(const std::string& bytes) {
    size_t end = bytes.size();
    while (end > 0 &&
           (bytes[end - 1] == ' ' || bytes[end - 1] == '\t' || bytes[end - 1] == '\r' || bytes[end - 1] == '\n'))
        --end;
    if (end == 0 || bytes[end - 1] != '\\') return false;
    size_t start = bytes.find_last_of("\r\n", end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    while (start < end && (bytes[start] == ' ' || bytes[start] == '\t')) ++start;
    return bytes[start] != ';' && bytes[start] != '#';
}

const char* FormHeader(Form form) { return form == Form::kRegedit4 ? kHeader4 : kHeader5; }

std::string FormatPath(const std::string& path, const Originals& originals, Form form) {
    return TextFor(path, originals.paths, path, form);
}

std::string EncodeForm(const std::string& text, Form form) {
    if (form != Form::kVersion5Utf16) return text;
    std::u16string units = u"\xFEFF";
    for (char16_t unit : UnitsFromUtf8(text)) {
        if (unit == '\n') units.push_back(u'\r');
        units.push_back(unit);
    }
    const std::vector<uint8_t> bytes = BytesFromUnits(units);
    return std::string(bytes.begin(), bytes.end());
}

std::string Format(const Document& document) {
    return EncodeForm(std::string(FormHeader(document.form)) + "\n\n" + FormatKeys(document), document.form);
}

std::string FormatKeys(const Document& document) {
    std::string out;
    for (const Key& key : document.keys) {
        out += key.remove ? "[-" : "[";
        out += FormatPath(key.path, document.originals, document.form);
        out += "]\n";
        for (const Value& value : key.values) AppendValue(out, value, key.path, document.originals, document.form);
        out += '\n';
    }
    return out;
}

}  // namespace kru::regtext
