#include "drivers/common/ini_file.h"

#include <cstdio>
#include <memory>

#include "platform/file_replace.h"

namespace {

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

IniStatus ReadBoundedFile(const std::string& nativePath, std::size_t limit, std::string& contents) {
    std::unique_ptr<std::FILE, CloseFile> file(std::fopen(nativePath.c_str(), "rb"));
    if (!file) return IniStatus::kNotFound;
    std::string read;
    char buffer[16384];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        read.append(buffer, got);
        if (read.size() > limit) return IniStatus::kTooLarge;
        if (got < sizeof buffer) break;
    }
    // A folder opens on some systems and fails only when read.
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

bool SaveIniFile(const std::string& nativePath, const IniDocument& document) {
    return KruWriteFileReplacing(nativePath, document.Serialize());
}
