#include "drivers/common/ini_file.h"

#include <cstdio>

#include "platform/file_replace.h"
#include "platform/regular_file.h"

namespace kru::drivers {

IniStatus ReadBoundedFile(const std::string& nativePath, std::size_t limit, std::string& contents) {
    kru::platform::UniqueStdioFile file;
    const kru::platform::OpenStatus status = kru::platform::OpenRegularFile(nativePath, file.put());
    if (status == kru::platform::OpenStatus::kMissing) return IniStatus::kNotFound;
    if (status != kru::platform::OpenStatus::kOpened) return IniStatus::kReadError;
    std::string read;
    char buffer[16384];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        read.append(buffer, got);
        if (read.size() > limit) return IniStatus::kTooLarge;
        if (got < sizeof buffer) break;
    }
    if (std::ferror(file.get())) return IniStatus::kReadError;
    contents = std::move(read);
    return IniStatus::kOk;
}

IniParseResult LoadIniFile(const std::string& nativePath, IniDocument& document) {
    std::string contents;
    const IniStatus status = ReadBoundedFile(nativePath, kMaxIniBytes, contents);
    if (status != IniStatus::kOk) return {status, 0};
    return ParseIniText(contents, document);
}

bool SaveIniFile(const std::string& nativePath, const IniDocument& document, std::size_t limit) {
    const std::string text = document.Serialize();
    std::string why;
    if (text.size() > limit) {
        why = "cannot write " + nativePath + ": it would grow to " + std::to_string(text.size()) + " bytes, past the " +
              std::to_string(limit) + " that can be read back";
    } else if (kru::platform::WriteFileReplacing(nativePath, text, &why)) {
        return true;
    }
    std::fprintf(stderr, "%s\n", why.c_str());
    return false;
}

}  // namespace kru::drivers
