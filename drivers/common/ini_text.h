// IniDocument: INI text as the drivers read and write it, kept line by line so
// that a file written back holds every section, key, comment and blank line it
// had, in its order, with only the changed values rewritten.
//
// Syntax: "[section]" lines, "key = value" lines inside a section, comment
// lines starting with ';' or '#', blank lines. A value ends at a ';' or '#'
// that follows a blank (an inline comment). Section and key names compare
// without regard to ASCII letter case and keep their spelling. A section or
// key that appears twice, a key before the first section, a NUL byte or any
// other line is refused, as is text over kMaxIniBytes. Parsing never throws
// for bad input (only std::bad_alloc can leave it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kru::drivers {

enum class IniStatus {
    kOk,
    kTooLarge,   // over kMaxIniBytes
    kMalformed,  // a line that is none of the forms above
    kDuplicate,  // a section, or a key within its section, given twice
    kNotFound,   // the file does not exist or cannot be opened
    kReadError,  // the file opened but could not be read
};

constexpr std::size_t kMaxIniBytes = 1u << 20;

struct IniParseResult {
    IniStatus status = IniStatus::kOk;
    std::size_t line = 0;  // 1-based line of the fault; 0 when none
    bool ok() const { return status == IniStatus::kOk; }
};

class IniDocument {
public:
    // The text between key and value on lines this document adds.
    void SetKeySeparator(std::string separator) { separator_ = std::move(separator); }

    bool HasSection(const std::string& section) const;
    // The value, or null when the section or key is absent. The pointer lives
    // until the document next changes.
    const std::string* Find(const std::string& section, const std::string& key) const;
    std::vector<std::string> SectionNames() const;
    // The section's keys and values in file order.
    std::vector<std::pair<std::string, std::string>> Items(const std::string& section) const;
    // Every section's name with its Items, in file order, read in one pass
    // over the lines (Items of each of SectionNames searches for each).
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> Sections() const;

    // Replaces the value in place (keeping its line's spacing and comment) or
    // adds the key after the section's last key, adding the section at the end
    // when it is absent. False, and nothing changed, when a name or the value
    // could not be read back as given (see IsRepresentable*).
    bool Set(const std::string& section, const std::string& key, const std::string& value);
    // False when the key was not there.
    bool Remove(const std::string& section, const std::string& key);

    std::string Serialize() const;

    static bool IsRepresentableSection(const std::string& name);
    static bool IsRepresentableKey(const std::string& name);
    static bool IsRepresentableValue(const std::string& value);

private:
    friend IniParseResult ParseIniText(const std::string& text, IniDocument& document);

    enum class Kind { kOther, kSection, kKey };
    struct Line {
        Kind kind = Kind::kOther;
        std::string name;    // section name or key
        std::string value;   // key lines
        std::string prefix;  // key lines: the text before the value
        std::string suffix;  // key lines: the text after the value
        std::string text;    // the line as read, or as last rendered
        std::string eol;     // "\n", "\r\n", or "" for a last line without one
    };

    std::size_t FindSection(const std::string& section) const;  // index of its header or npos
    std::size_t FindKey(std::size_t header, const std::string& key) const;
    std::size_t SectionEnd(std::size_t header) const;  // one past its last key line
    Line MakeKeyLine(const std::string& key, const std::string& value) const;

    std::vector<Line> lines_;
    std::string bom_;
    std::string eol_ = "\n";
    std::string separator_ = " = ";
};

// Parses bytes into `document`, which is replaced only on success.
IniParseResult ParseIniText(const std::string& text, IniDocument& document);

// The name with ASCII capitals made small, the form in which section and
// key names (and the board list's words) compare.
std::string FoldedName(std::string name);

// Decimal or 0x/0X hexadecimal, no sign or blanks, within 32 bits.
bool ParseIniNumber(const std::string& text, uint32_t& value);

}  // namespace kru::drivers
