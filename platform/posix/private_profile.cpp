// GetPrivateProfileSectionA over an INI file on disk, read as Windows reads
// one: sections and keys compared without regard to letter case, blanks
// around names and values dropped, comment lines (';') left out.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/paths.h"
#include "platform/posix/kernel.h"
#include "platform/regular_file.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trimmed(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The entries of the first section of that name, "key=value" each.
std::vector<std::string> SectionEntries(std::FILE* file, const char* section) {
    std::vector<std::string> entries;
    bool inside = false;
    bool seen = false;
    std::string line;
    for (int c = 0; c != EOF;) {
        line.clear();
        while ((c = std::fgetc(file)) != EOF && c != '\n') line += static_cast<char>(c);
        const std::string text = Trimmed(line);
        if (text.empty() || text[0] == ';') continue;
        if (text[0] == '[') {
            const size_t close = text.find(']');
            const std::string name =
                Trimmed(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            // Windows reads the first section of a name; later ones add nothing.
            inside = !seen && kru::platform::EqualIgnoringAsciiCase(name, section);
            seen = seen || inside;
            continue;
        }
        if (!inside) continue;
        const size_t equals = text.find('=');
        entries.push_back(equals == std::string::npos
                              ? text
                              : Trimmed(text.substr(0, equals)) + "=" + Trimmed(text.substr(equals + 1)));
    }
    return entries;
}

}  // namespace

extern "C" KRUWIN_API DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName) {
    if (buffer == nullptr || size == 0) return 0;
    buffer[0] = '\0';
    if (size == 1 || section == nullptr || fileName == nullptr) return 0;
    buffer[1] = '\0';
    std::FILE* opened = nullptr;
    if (kru::platform::OpenRegularFile(kru::platform::NativePath(fileName), &opened) !=
        kru::platform::OpenStatus::kOpened) {
        return 0;
    }
    const kru::platform::UniqueStdioFile file(opened);
    DWORD used = 0;
    for (const std::string& entry : SectionEntries(file.get(), section)) {
        // Room for the entry, its zero byte and the list's closing one.
        if (used + entry.size() + 2 > size) {
            // Cut short as Windows cuts: what fits, then two zero bytes.
            if (used < size - 2) std::memcpy(buffer + used, entry.data(), size - 2 - used);
            buffer[size - 2] = '\0';
            buffer[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + used, entry.data(), entry.size());
        used += DWORD(entry.size());
        buffer[used++] = '\0';
    }
    buffer[used] = '\0';
    return used;
}
