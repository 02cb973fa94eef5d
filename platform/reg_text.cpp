#include "platform/reg_text.h"

#include <cstdio>

#include "platform/cp1252.h"

namespace kru::regtext {
namespace {

const char kHeader4[] = "REGEDIT4";
const char kHeader5[] = "Windows Registry Editor Version 5.00";
const char* const kRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

// A character the code page lacks becomes '?', as the narrow calls show it.
std::string NarrowFromUtf16(const uint8_t* bytes, size_t count) {
    std::string narrow;
    narrow.reserve(count / 2);
    for (size_t i = 0; i + 1 < count; i += 2) {
        uint8_t byte = 0;
        if (!cp1252::FromUtf16(char16_t(bytes[i] | (bytes[i + 1] << 8)), byte)) byte = '?';
        narrow.push_back(char(byte));
    }
    return narrow;
}

std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
    return text.substr(begin, end - begin);
}

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at text[pos] == '"'; pos ends past the
// closing quote. Only \\ and \" are escapes, as the registry editor writes.
bool ReadQuoted(const std::string& text, size_t& pos, std::string& out, std::string& error) {
    out.clear();
    for (++pos; pos < text.size(); ++pos) {
        const char ch = text[pos];
        if (ch == '"') {
            ++pos;
            return true;
        }
        if (ch == '\\') {
            if (pos + 1 >= text.size() || (text[pos + 1] != '\\' && text[pos + 1] != '"')) {
                error = "unknown escape in quoted text";
                return false;
            }
            out.push_back(text[++pos]);
        } else {
            out.push_back(ch);
        }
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

bool ParseKeyLine(const std::string& line, Key& key, std::string& error) {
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
    if (path.find("\\\\") != std::string::npos || path.back() == '\\') {
        error = "empty key name in path";
        return false;
    }
    key.path = path;
    return true;
}

bool ParseValueLine(const std::string& line, bool unicodeFile, Value& value, std::string& error) {
    size_t pos = 0;
    if (line[0] == '@') {
        value.name.clear();
        pos = 1;
    } else if (!ReadQuoted(line, pos, value.name, error)) {
        return false;
    }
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
    const std::string rest = line.substr(pos);
    if (rest == "-") {
        value.remove = true;
        return true;
    }
    if (!rest.empty() && rest[0] == '"') {
        size_t at = 0;
        std::string text;
        if (!ReadQuoted(rest, at, text, error)) return false;
        if (at != rest.size()) {
            error = "text after the closing quote";
            return false;
        }
        value.type = kString;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        return true;
    }
    if (rest.compare(0, 6, "dword:") == 0) {
        const std::string digits = rest.substr(6);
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
    if (!ReadHexList(rest.substr(listStart), value.data, error)) return false;
    // Version 5 files hold the string types as UTF-16; the narrow calls see
    // them in the ANSI code page.
    if (unicodeFile && (value.type == kString || value.type == kExpandString || value.type == kMultiString)) {
        const std::string narrow = NarrowFromUtf16(value.data.data(), value.data.size());
        value.data.assign(narrow.begin(), narrow.end());
    }
    return true;
}

void AppendQuoted(std::string& out, const std::string& text) {
    out.push_back('"');
    for (char ch : text) {
        if (ch == '\\' || ch == '"') out.push_back('\\');
        out.push_back(ch);
    }
    out.push_back('"');
}

bool IsPlainString(const Value& value) {
    if (value.type != kString || value.data.empty() || value.data.back() != 0) return false;
    for (size_t i = 0; i + 1 < value.data.size(); ++i) {
        const uint8_t byte = value.data[i];
        if (byte == 0 || byte == '\r' || byte == '\n') return false;
    }
    return true;
}

void AppendValue(std::string& out, const Value& value) {
    const size_t lineStart = out.size();
    if (value.name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, value.name);
    }
    out += '=';
    if (value.remove) {
        out += "-\n";
        return;
    }
    if (IsPlainString(value)) {
        AppendQuoted(out, std::string(value.data.begin(), value.data.end() - 1));
        out += '\n';
        return;
    }
    char buffer[32];
    if (value.type == kDword && value.data.size() == 4) {
        const uint32_t number = uint32_t(value.data[0]) | uint32_t(value.data[1]) << 8 |
                                uint32_t(value.data[2]) << 16 | uint32_t(value.data[3]) << 24;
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
    for (size_t i = 0; i < value.data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", value.data[i]);
        out += buffer;
        column += 2;
        if (i + 1 < value.data.size()) {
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

void FormatValue(std::string& out, const Value& value) { AppendValue(out, value); }

bool NamesEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (cp1252::FoldCase(uint8_t(a[i])) != cp1252::FoldCase(uint8_t(b[i]))) return false;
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

bool Parse(const std::string& bytes, Document& document, std::string& error) {
    document.keys.clear();
    std::string text;
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        text = NarrowFromUtf16(reinterpret_cast<const uint8_t*>(bytes.data()) + 2, bytes.size() - 2);
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = bytes.substr(3);
    } else {
        text = bytes;
    }

    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    bool haveHeader = false;
    bool unicodeFile = false;
    for (size_t index = 0; index < lines.size(); ++index) {
        const size_t lineNumber = index + 1;
        std::string line = Trim(lines[index]);
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            return false;
        };
        if (line.empty()) continue;
        if (!haveHeader) {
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
        if (line[0] == ';') continue;
        if (line[0] == '[') {
            Key key;
            if (!ParseKeyLine(line, key, error)) return fail(error);
            document.keys.push_back(std::move(key));
            continue;
        }
        if (line[0] == '"' || line[0] == '@') {
            if (document.keys.empty()) return fail("value before the first key line");
            if (document.keys.back().remove) return fail("value under a deleted key");
            // A hex list may go on over several lines, each but the last
            // ending in a backslash.
            while (line.back() == '\\' && line.find("hex") != std::string::npos) {
                line.pop_back();
                if (++index >= lines.size()) return fail("continued line at the end of the file");
                line += Trim(lines[index]);
            }
            Value value;
            if (!ParseValueLine(line, unicodeFile, value, error)) return fail(error);
            document.keys.back().values.push_back(std::move(value));
            continue;
        }
        return fail("unrecognised line");
    }
    if (!haveHeader) {
        error = "empty file (no REGEDIT4 header)";
        return false;
    }
    return true;
}

std::string Format(const Document& document) {
    std::string out = kHeader4;
    out += "\n\n";
    out += FormatKeys(document);
    return out;
}

std::string FormatKeys(const Document& document) {
    std::string out;
    for (const Key& key : document.keys) {
        out += key.remove ? "[-" : "[";
        out += key.path;
        out += "]\n";
        for (const Value& value : key.values) AppendValue(out, value);
        out += '\n';
    }
    return out;
}

}  // namespace kru::regtext
