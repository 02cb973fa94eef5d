#include "drivers/common/ini_text.h"

#include <set>

namespace kru::drivers {

namespace {

constexpr std::size_t npos = std::string::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Folds ASCII only, so the result does not depend on the locale and bytes of UTF-8 text pass
// unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

std::size_t SkipBlanks(const std::string& text, std::size_t from) {
    while (from < text.size() && IsBlank(text[from])) ++from;
    return from;
}

std::size_t TrimEnd(const std::string& text, std::size_t begin, std::size_t end) {
    while (end > begin && IsBlank(text[end - 1])) --end;
    return end;
}

bool IsCommentStart(char c) { return c == ';' || c == '#'; }

// Where an inline comment begins in text[from, end), or end.
std::size_t InlineCommentStart(const std::string& text, std::size_t from, std::size_t end) {
    for (std::size_t i = from; i < end; ++i) {
        // A mark counts only at the start or after a blank: "a;b" has no comment, while "a ;b" has
        // one at index 2.
        if (IsCommentStart(text[i]) && (i == from || IsBlank(text[i - 1]))) return i;
    }
    return end;
}

bool HasLineBreakOrNul(const std::string& text) {
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') return true;
    }
    return false;
}

// The lines of text[from, end): one more than the line ends in it.
std::size_t LineCount(const std::string& text, std::size_t from) {
    std::size_t count = 1;
    for (std::size_t at = text.find('\n', from); at != npos; at = text.find('\n', at + 1)) ++count;
    return count;
}

bool HasOuterBlanks(const std::string& text) {
    return !text.empty() && (IsBlank(text.front()) || IsBlank(text.back()));
}

}  // namespace

bool IniDocument::IsRepresentableSection(const std::string& name) {
    // The parser trims blanks around the name and ends it at the first ']', so such names would
    // come back changed.
    return !name.empty() && !HasLineBreakOrNul(name) && !HasOuterBlanks(name) && name.find(']') == npos;
}

bool IniDocument::IsRepresentableKey(const std::string& name) {
    // A '=' would end the key early, and a leading '[', ';' or '#' would make the line a header or
    // a comment.
    return !name.empty() && !HasLineBreakOrNul(name) && !HasOuterBlanks(name) && name.find('=') == npos &&
           name[0] != '[' && !IsCommentStart(name[0]);
}

bool IniDocument::IsRepresentableValue(const std::string& value) {
    // An empty value is allowed. One that holds a comment start is not, since reading it back
    // would cut it there.
    return !HasLineBreakOrNul(value) && !HasOuterBlanks(value) &&
           InlineCommentStart(value, 0, value.size()) == value.size();
}

std::size_t IniDocument::FindSection(const std::string& section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::kSection && SameName(lines_[i].name, section)) return i;
    }
    return npos;
}

std::size_t IniDocument::FindKey(std::size_t header, const std::string& key) const {
    // `header` must be the index of a section line, not npos; the scan stops at the next header,
    // so keys of other sections are not found.
    for (std::size_t i = header + 1; i < lines_.size() && lines_[i].kind != Kind::kSection; ++i) {
        if (lines_[i].kind == Kind::kKey && SameName(lines_[i].name, key)) return i;
    }
    return npos;
}

// Comments and blank lines after the last key stay below an added key. With the header at 4, keys
// at 5 and 7 and a comment at 8, the result is 8; a section without keys gives the line after its
// header.
std::size_t IniDocument::SectionEnd(std::size_t header) const {
    std::size_t end = header + 1;
    for (std::size_t i = header + 1; i < lines_.size() && lines_[i].kind != Kind::kSection; ++i) {
        if (lines_[i].kind == Kind::kKey) end = i + 1;
    }
    return end;
}

bool IniDocument::HasSection(const std::string& section) const { return FindSection(section) != npos; }

const std::string* IniDocument::Find(const std::string& section, const std::string& key) const {
    const std::size_t header = FindSection(section);
    if (header == npos) return nullptr;
    const std::size_t line = FindKey(header, key);
    return line == npos ? nullptr : &lines_[line].value;
}

std::vector<std::string> IniDocument::SectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (line.kind == Kind::kSection) names.push_back(line.name);
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> IniDocument::Items(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> items;
    const std::size_t header = FindSection(section);
    if (header == npos) return items;
    for (std::size_t i = header + 1; i < lines_.size() && lines_[i].kind != Kind::kSection; ++i) {
        if (lines_[i].kind == Kind::kKey) items.emplace_back(lines_[i].name, lines_[i].value);
    }
    return items;
}

std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> IniDocument::Sections() const {
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;
    for (const Line& line : lines_) {
        if (line.kind == Kind::kSection) {
            sections.emplace_back(line.name, std::vector<std::pair<std::string, std::string>>());
        } else if (line.kind == Kind::kKey && !sections.empty()) {
            sections.back().second.emplace_back(line.name, line.value);
        }
    }
    return sections;
}

IniDocument::Line IniDocument::MakeKeyLine(const std::string& key, const std::string& value) const {
    Line line;
    line.kind = Kind::kKey;
    line.name = key;
    line.value = value;
    line.prefix = key + separator_;
    line.text = line.prefix + value;
    line.eol = eol_;
    return line;
}

bool IniDocument::Set(const std::string& section, const std::string& key, const std::string& value) {
    // All three are checked before anything is changed, so a refused call leaves no half-added
    // section.
    if (!IsRepresentableSection(section) || !IsRepresentableKey(key) || !IsRepresentableValue(value)) return false;
    std::size_t header = FindSection(section);
    if (header == npos) {
        // A last line without its line end must not run into the new header.
        if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = eol_;
        Line line;
        line.kind = Kind::kSection;
        line.name = section;
        line.text = "[" + section + "]";
        line.eol = eol_;
        lines_.push_back(line);
        lines_.push_back(MakeKeyLine(key, value));
        return true;
    }
    const std::size_t existing = FindKey(header, key);
    if (existing != npos) {
        Line& line = lines_[existing];
        line.value = value;
        // A comment that followed a blank value must still follow a blank.
        const bool needsBlank = !value.empty() && !line.suffix.empty() && !IsBlank(line.suffix[0]);
        // For "a = ; note" the prefix is "a = " and the suffix "; note", so setting 5 gives "a = 5
        // ; note"; without the blank, "5; note" would be read back as the value. The suffix itself
        // is kept as parsed, so a later Set does not pile up blanks.
        line.text = line.prefix + value + (needsBlank ? " " : "") + line.suffix;
        return true;
    }
    const std::size_t at = SectionEnd(header);
    // The line before the insertion point is at least the header, so the index is valid. It may
    // have been the file's last line, without a line end.
    if (lines_[at - 1].eol.empty()) lines_[at - 1].eol = eol_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), MakeKeyLine(key, value));
    return true;
}

bool IniDocument::Remove(const std::string& section, const std::string& key) {
    const std::size_t header = FindSection(section);
    if (header == npos) return false;
    const std::size_t line = FindKey(header, key);
    if (line == npos) return false;
    // The removed line's missing line end passes to the line that becomes last.
    if (line + 1 == lines_.size() && line > 0) lines_[line - 1].eol = lines_[line].eol;
    // The header stays even when its last key goes, so HasSection still finds the section.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(line));
    return true;
}

std::string IniDocument::Serialize() const {
    std::string text = bom_;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        text += lines_[i].text;
        // Only the last line may go without a line end, so a file that ended without one is
        // written back the same way.
        text += (lines_[i].eol.empty() && i + 1 < lines_.size()) ? eol_ : lines_[i].eol;
    }
    return text;
}

IniParseResult ParseIniText(const std::string& input, IniDocument& document) {
    using Kind = IniDocument::Kind;
    using Line = IniDocument::Line;
    if (input.size() > kMaxIniBytes) return {IniStatus::kTooLarge, 0};

    IniDocument parsed;
    parsed.separator_ = document.separator_;
    std::size_t pos = 0;
    static const char kBom[] = "\xEF\xBB\xBF";
    if (input.compare(0, 3, kBom) == 0) {
        parsed.bom_ = kBom;
        pos = 3;
    }
    bool eolChosen = false;
    std::set<std::string> seen;  // folded "section" and "section\nkey"
    std::string foldedSection;
    bool inSection = false;
    parsed.lines_.reserve(LineCount(input, pos));
    std::size_t lineNumber = 0;

    while (pos < input.size()) {
        ++lineNumber;
        const std::size_t newline = input.find('\n', pos);
        std::size_t end = newline == npos ? input.size() : newline;
        // Made in place: the document is dropped whole on a fault.
        Line& line = parsed.lines_.emplace_back();
        line.eol = newline == npos ? "" : "\n";
        if (end > pos && input[end - 1] == '\r' && newline != npos) {
            --end;
            line.eol = "\r\n";
        }
        line.text = input.substr(pos, end - pos);
        pos = newline == npos ? input.size() : newline + 1;
        if (!eolChosen && !line.eol.empty()) {
            parsed.eol_ = line.eol;
            eolChosen = true;
        }
        const std::string& text = line.text;
        if (HasLineBreakOrNul(text)) return {IniStatus::kMalformed, lineNumber};

        const std::size_t first = SkipBlanks(text, 0);
        if (first == text.size() || IsCommentStart(text[first])) continue;
        if (text[first] == '[') {
            const std::size_t close = text.find(']', first);
            if (close == npos) return {IniStatus::kMalformed, lineNumber};
            const std::size_t after = SkipBlanks(text, close + 1);
            if (after != text.size() && !IsCommentStart(text[after])) return {IniStatus::kMalformed, lineNumber};
            const std::size_t nameBegin = SkipBlanks(text, first + 1);
            const std::size_t nameEnd = TrimEnd(text, nameBegin, close);
            if (nameBegin == nameEnd) return {IniStatus::kMalformed, lineNumber};
            line.kind = Kind::kSection;
            line.name = text.substr(nameBegin, nameEnd - nameBegin);
            foldedSection = FoldedName(line.name);
            if (!seen.insert(foldedSection).second) return {IniStatus::kDuplicate, lineNumber};
            inSection = true;
            continue;
        }
        const std::size_t equals = text.find('=', first);
        if (equals == npos || !inSection) return {IniStatus::kMalformed, lineNumber};
        const std::size_t keyEnd = TrimEnd(text, first, equals);
        if (keyEnd == first) return {IniStatus::kMalformed, lineNumber};
        line.kind = Kind::kKey;
        line.name = text.substr(first, keyEnd - first);
        std::string foldedKey;
        foldedKey.reserve(foldedSection.size() + 1 + line.name.size());
        foldedKey += foldedSection;
        foldedKey += '\n';
        for (const char c : line.name) foldedKey += Lower(c);
        if (!seen.insert(std::move(foldedKey)).second) return {IniStatus::kDuplicate, lineNumber};
        const std::size_t valueBegin = SkipBlanks(text, equals + 1);
        const std::size_t comment = InlineCommentStart(text, valueBegin, text.size());
        const std::size_t valueEnd = TrimEnd(text, valueBegin, comment);
        line.value = text.substr(valueBegin, valueEnd - valueBegin);
        line.prefix = text.substr(0, valueBegin);
        line.suffix = text.substr(valueEnd);
    }
    if (!eolChosen) parsed.eol_ = document.eol_;
    document = std::move(parsed);
    return {};
}

std::string FoldedName(std::string name) {
    for (char& c : name) c = Lower(c);
    return name;
}

bool ParseIniNumber(const std::string& text, uint32_t& value) {
    // Needs a digit after the prefix: "0x" alone counts as decimal and fails at the 'x'. A leading
    // zero does not mean octal, so "010" is 10.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::size_t begin = hex ? 2 : 0;
    if (text.size() == begin) return false;
    const uint64_t base = hex ? 16 : 10;
    uint64_t result = 0;
    for (std::size_t i = begin; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && Lower(c) >= 'a' && Lower(c) <= 'f') {
            digit = static_cast<unsigned>(Lower(c) - 'a' + 10);
        } else {
            return false;
        }
        result = result * base + digit;
        // Tested after each digit, so the 64-bit sum cannot overflow however long the text is:
        // 4294967295 passes and 4294967296 fails. `value` is written only on success.
        if (result > 0xFFFFFFFFu) return false;
    }
    value = static_cast<uint32_t>(result);
    return true;
}

}  // namespace kru::drivers
