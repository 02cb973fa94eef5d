#include "explorer/consolux/module_version.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "kru_version.h"
#include "platform/regular_file.h"

namespace kru::consolux {

namespace {

// Little-endian fields of a file, read where they lie (a module with its
// debug information is large); a read past the end gives nothing, so that a
// truncated file is no version rather than a crash.
class Bytes {
public:
    explicit Bytes(kru::platform::UniqueStdioFile file) : file_(std::move(file)) {
        if (std::fseek(file_.get(), 0, SEEK_END) == 0) {
            const long end = std::ftell(file_.get());
            size_ = end < 0 ? 0 : static_cast<uint64_t>(end);
        }
    }
    uint64_t Read(uint64_t offset, unsigned size) const {
        const std::string bytes = Text(offset, size);
        uint64_t value = 0;
        for (size_t i = 0; i < bytes.size(); ++i) value |= uint64_t(uint8_t(bytes[i])) << (8 * i);
        return value;
    }
    std::string Text(uint64_t offset, uint64_t size) const {
        if (offset > size_ || size > size_ - offset || size > kMaxRead) return std::string();
        std::string bytes(static_cast<size_t>(size), '\0');
        if (std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) != 0 ||
            std::fread(&bytes[0], 1, bytes.size(), file_.get()) != bytes.size()) {
            return std::string();
        }
        return bytes;
    }

private:
    static constexpr uint64_t kMaxRead = 1u << 20;  // more than any version text or section header
    kru::platform::UniqueStdioFile file_;
    uint64_t size_ = 0;
};

// The .kru_version section of an ELF file: "ktPIXOe.kre 1.2.3".
std::optional<std::string> ElfVersion(const Bytes& file) {
    // Byte 4 is the ELF class, 2 for 64-bit. It decides both the place and the width of the fields
    // read below.
    const bool wide = file.Read(4, 1) == 2;
    const uint64_t sectionsAt = wide ? file.Read(0x28, 8) : file.Read(0x20, 4);
    const uint64_t entrySize = file.Read(wide ? 0x3A : 0x2E, 2);
    const uint64_t count = file.Read(wide ? 0x3C : 0x30, 2);
    const uint64_t namesIndex = file.Read(wide ? 0x3E : 0x32, 2);
    // A header cut short reads as zeros and ends here. Otherwise the section that holds the names
    // must be one of those counted.
    if (entrySize == 0 || namesIndex >= count) return std::nullopt;
    const auto offsetOf = [&](uint64_t index) {
        return file.Read(sectionsAt + index * entrySize + (wide ? 24 : 16), wide ? 8 : 4);
    };
    const auto sizeOf = [&](uint64_t index) {
        return file.Read(sectionsAt + index * entrySize + (wide ? 32 : 20), wide ? 8 : 4);
    };
    const uint64_t names = offsetOf(namesIndex);
    const std::string wanted = ".kru_version";
    for (uint64_t index = 0; index < count; ++index) {
        const uint64_t name = names + file.Read(sectionsAt + index * entrySize, 4);
        // The terminating zero is compared too, so a longer name that merely starts with
        // .kru_version does not match.
        if (file.Text(name, wanted.size() + 1) != wanted + '\0') continue;
        std::string text = file.Text(offsetOf(index), sizeOf(index));
        text = text.substr(0, text.find('\0'));
        // The version is what follows the last blank: in "ktPIXOe.kre 1.2.3" the blank is at 11
        // and the text from 12 on is returned.
        const size_t blank = text.rfind(' ');
        if (blank == std::string::npos || blank + 1 == text.size()) return std::nullopt;
        return text.substr(blank + 1);
    }
    return std::nullopt;
}

// The fixed file version of a PE file's version resource.
std::optional<std::string> PeVersion(const Bytes& file) {
    const uint64_t pe = file.Read(0x3C, 4);
    if (file.Read(pe, 4) != 0x00004550) return std::nullopt;  // "PE\0\0"
    const uint64_t sectionCount = file.Read(pe + 6, 2);
    const uint64_t optionalSize = file.Read(pe + 20, 2);
    // The optional header follows the 4-byte signature and the 20-byte file header.
    const uint64_t optional = pe + 24;
    const uint64_t magic = file.Read(optional, 2);
    if (magic != 0x10B && magic != 0x20B) return std::nullopt;
    // The data directories start later in the 64-bit form (0x20B), whose optional header has wider
    // fields before them.
    const uint64_t directories = optional + (magic == 0x10B ? 96 : 112);
    const uint64_t resources = file.Read(directories + 2 * 8, 4);  // the third directory
    if (resources == 0) return std::nullopt;
    const uint64_t sections = optional + optionalSize;
    // A relative address as a file offset, through the section holding it.
    const auto fileOffset = [&](uint64_t rva) -> std::optional<uint64_t> {
        for (uint64_t i = 0; i < sectionCount; ++i) {
            const uint64_t header = sections + i * 40;
            const uint64_t start = file.Read(header + 12, 4);
            // Either the size in memory or the size in the file may be the larger, so the greater
            // one bounds the section. With a start of 0x5000 and file data at 0x3200, address
            // 0x5010 becomes offset 0x3210.
            const uint64_t size = std::max(file.Read(header + 8, 4), file.Read(header + 16, 4));
            if (rva >= start && rva < start + size) return rva - start + file.Read(header + 20, 4);
        }
        return std::nullopt;
    };
    const std::optional<uint64_t> root = fileOffset(resources);
    if (!root) return std::nullopt;
    // Type RT_VERSION (16), then the first name and the first language.
    uint64_t directory = *root;
    for (int level = 0; level < 3; ++level) {
        // Named and numbered entries are counted separately but lie in one array behind the
        // 16-byte directory header, so both counts are added.
        const uint64_t entries = file.Read(directory + 12, 2) + file.Read(directory + 14, 2);
        std::optional<uint64_t> next;
        for (uint64_t i = 0; i < entries && !next; ++i) {
            const uint64_t entry = directory + 16 + i * 8;
            if (level == 0 && file.Read(entry, 4) != 16) continue;
            next = file.Read(entry + 4, 4);
        }
        if (!next) return std::nullopt;
        const bool subdirectory = (*next & 0x80000000u) != 0;
        // The high bit marks a subdirectory. The type and name levels must lead to one and the
        // language level to a data entry; any other shape gives no version.
        if (subdirectory != (level < 2)) return std::nullopt;
        directory = *root + (*next & 0x7FFFFFFFu);
    }
    // The data entry holds a relative address, unlike the directory entries, whose offsets count
    // from the resource root. It therefore goes through the section table again.
    const std::optional<uint64_t> data = fileOffset(file.Read(directory, 4));
    if (!data) return std::nullopt;
    // The version resource is small: its first kilobytes hold the fixed part.
    const std::string text = file.Text(*data, std::min<uint64_t>(file.Read(directory + 4, 4), 4096));
    const auto field = [&](size_t at) {
        return uint32_t(uint8_t(text[at])) | uint32_t(uint8_t(text[at + 1])) << 8 |
               uint32_t(uint8_t(text[at + 2])) << 16 | uint32_t(uint8_t(text[at + 3])) << 24;
    };
    // The block is 32-bit aligned, hence the step of 4. The 16 bytes demanded cover the furthest
    // field read, at + 12.
    for (size_t at = 0; at + 16 <= text.size(); at += 4) {
        if (field(at) != 0xFEEF04BDu) continue;  // VS_FIXEDFILEINFO's signature
        const uint64_t high = field(at + 8), low = field(at + 12);
        std::string version =
            std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." + std::to_string(low >> 16);
        if ((low & 0xFFFF) != 0) version += "." + std::to_string(low & 0xFFFF);
        return version;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadModuleVersion(const std::string& path) {
    kru::platform::UniqueStdioFile opened;
    if (kru::platform::OpenRegularFile(path, opened.put()) != kru::platform::OpenStatus::kOpened) {
        throw std::runtime_error("cannot read the module " + path);
    }
    const Bytes file(std::move(opened));
    if (file.Text(0, 4) ==
        "\x7f"
        "ELF")
        return ElfVersion(file);
    if (file.Text(0, 2) == "MZ") return PeVersion(file);
    return std::nullopt;
}

std::string VersionText(const std::string& modulePath) {
    std::string text = std::string("consolux ") + KRU_VERSION_STRING + "\n";
    std::error_code error;
    // The overload with an error code does not throw, so a path that cannot be examined is
    // reported as no module, too.
    if (!std::filesystem::is_regular_file(std::filesystem::path(modulePath), error)) {
        return text + "module: none at " + modulePath + "\n";
    }
    const std::optional<std::string> version = ReadModuleVersion(modulePath);
    if (!version) return text + "module " + modulePath + ": carries no version\n";
    text +=
        "module " + std::filesystem::path(modulePath).filename().string() + " " + *version + " (" + modulePath + ")\n";
    // Compared as text, so a fourth part in the module's version already counts as a difference.
    if (*version != KRU_VERSION_STRING) {
        text +=
            std::string("the module's version ") + *version + " differs from consolux's " + KRU_VERSION_STRING + "\n";
    }
    return text;
}

}  // namespace kru::consolux
