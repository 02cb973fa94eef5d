#include "explorer/launch/pe_image.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "explorer/launch/whole_file.h"

namespace kru::launch {

namespace {

constexpr uint32_t kExportDirectory = 0;
constexpr uint32_t kImportDirectory = 1;
constexpr uint32_t kResourceDirectory = 2;
// Its "RVA" is a file offset, of the signatures after the image.
constexpr uint32_t kSecurityDirectory = 4;
constexpr uint32_t kVersionResourceType = 16;
// In a resource entry this bit says that the rest is the offset of another directory, not of a
// data entry.
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BDu;

[[noreturn]] void Malformed(const std::string& what) { throw std::runtime_error("malformed PE file: " + what); }

constexpr uint32_t kImportByOrdinal = 0x80000000u;

std::vector<unsigned char> ReadAll(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

std::string Hex(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// Rounds up to a multiple of four: 13 becomes 16, and 16 stays.
size_t AlignUp4(size_t offset) { return (offset + 3) & ~static_cast<size_t>(3); }

// Each word holds two parts, the upper one first: 0x00060001 gives 6 and 1.
void SplitVersion(uint32_t high, uint32_t low, uint16_t (&parts)[4]) {
    parts[0] = static_cast<uint16_t>(high >> 16);
    parts[1] = static_cast<uint16_t>(high & 0xFFFF);
    parts[2] = static_cast<uint16_t>(low >> 16);
    parts[3] = static_cast<uint16_t>(low & 0xFFFF);
}

}  // namespace

PeImage::PeImage(const std::string& path) : bytes_(ReadAll(path)) {
    if (bytes_.size() < 0x40 || bytes_[0] != 'M' || bytes_[1] != 'Z') Malformed("no MZ header");
    const size_t pe = U32(0x3C);
    if (U32(pe) != 0x00004550u) Malformed("no PE signature");
    const size_t coff = pe + 4;
    const uint16_t sectionCount = U16(coff + 2);
    timeDateStamp_ = U32(coff + 4);
    const uint32_t symbolTable = U32(coff + 8);
    const uint32_t symbolCount = U32(coff + 12);
    const uint16_t optionalSize = U16(coff + 16);
    const size_t optional = coff + 20;
    if (U16(optional) != 0x10B) Malformed("not PE32");
    imageBase_ = U32(optional + 28);
    imageSize_ = U32(optional + 56);
    osVersion_ = {U16(optional + 40), U16(optional + 42)};
    subsystemVersion_ = {U16(optional + 48), U16(optional + 50)};
    const uint32_t directoryCount = U32(optional + 92);
    if (96 + static_cast<size_t>(directoryCount) * 8 > optionalSize) Malformed("data directories");
    for (uint32_t i = 0; i < directoryCount; ++i) {
        const uint32_t rva = U32(optional + 96 + i * 8);
        const uint32_t size = U32(optional + 100 + i * 8);
        // The loader reads each directory at its place in the mapped image.
        if (i != kSecurityDirectory && rva != 0 && static_cast<uint64_t>(rva) + size > imageSize_) {
            Malformed("data directory " + std::to_string(i) + " (RVA 0x" + Hex(rva) + ", " + std::to_string(size) +
                      " bytes) lies outside the image of 0x" + Hex(imageSize_) + " bytes");
        }
        directories_.emplace_back(rva, size);
    }
    // Names longer than eight characters are "/<offset>" into the string
    // table that follows the symbol table.
    const size_t stringTable = static_cast<size_t>(symbolTable) + static_cast<size_t>(symbolCount) * 18;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const size_t header = optional + optionalSize + static_cast<size_t>(i) * 40;
        if (header + 40 > bytes_.size()) Malformed("section table");
        PeSection section;
        const auto* raw = reinterpret_cast<const char*>(&bytes_[header]);
        section.name.assign(raw, std::find(raw, raw + 8, '\0'));
        if (!section.name.empty() && section.name[0] == '/') {
            if (symbolTable == 0) Malformed("long section name without a string table");
            const std::string digits = section.name.substr(1);
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
                Malformed("section name " + section.name);
            }
            section.name = CString(stringTable + std::stoul(digits));
        }
        section.virtualSize = U32(header + 8);
        section.virtualAddress = U32(header + 12);
        section.rawSize = U32(header + 16);
        section.rawOffset = U32(header + 20);
        sections_.push_back(section);
    }
}

const PeSection* PeImage::FindSection(const std::string& name) const {
    for (const PeSection& section : sections_) {
        if (section.name == name) return &section;
    }
    return nullptr;
}

PeExports PeImage::Exports() const {
    PeExports exports;
    if (directories_.size() <= kExportDirectory || directories_[kExportDirectory].first == 0) return exports;
    const size_t directory = Offset(directories_[kExportDirectory].first, 40, "export directory");
    exports.moduleName = CString(Offset(U32(directory + 12), 1, "export module name"));
    const uint32_t base = U32(directory + 16);
    const uint32_t functionCount = U32(directory + 20);
    const uint32_t nameCount = U32(directory + 24);
    const size_t functions = Offset(U32(directory + 28), uint64_t{functionCount} * 4, "export addresses");
    const size_t names = nameCount ? Offset(U32(directory + 32), uint64_t{nameCount} * 4, "export names") : 0;
    const size_t nameOrdinals =
        nameCount ? Offset(U32(directory + 36), uint64_t{nameCount} * 2, "export name ordinals") : 0;
    // Each name's slot of the address table; the last name for a slot wins.
    std::map<uint32_t, uint32_t> nameOf;
    for (uint32_t n = 0; n < nameCount; ++n) nameOf[U16(nameOrdinals + n * 2)] = n;
    for (uint32_t i = 0; i < functionCount; ++i) {
        if (U32(functions + i * 4) == 0) continue;
        PeExport entry;
        entry.ordinal = base + i;
        const auto name = nameOf.find(i);
        if (name != nameOf.end()) entry.name = CString(Offset(U32(names + name->second * 4), 1, "export name"));
        exports.entries.push_back(entry);
    }
    return exports;
}

std::vector<PeImport> PeImage::Imports() const {
    std::vector<PeImport> imports;
    if (directories_.size() <= kImportDirectory || directories_[kImportDirectory].first == 0) return imports;
    size_t functionCount = 0;
    size_t nameBytes = 0;
    auto countName = [&](size_t bytes) {
        nameBytes += bytes;
        if (nameBytes > kMaxImportNameBytes) {
            Malformed("the imported names take more than " + std::to_string(kMaxImportNameBytes) + " bytes");
        }
    };
    auto count = [&](size_t bytes) {
        if (++functionCount > kMaxImportedFunctions) {
            Malformed("more than " + std::to_string(kMaxImportedFunctions) + " imported functions");
        }
        countName(bytes);
    };
    for (uint32_t rva = directories_[kImportDirectory].first;; rva += 20) {
        const size_t descriptor = Offset(rva, 20, "import descriptor");
        const uint32_t name = U32(descriptor + 12);
        if (name == 0) break;
        PeImport import;
        const size_t moduleName = Offset(name, 1, "import module name");
        countName(CStringLength(moduleName));
        import.moduleName = CString(moduleName);
        // The lookup table, or the address table where a linker left none.
        const uint32_t lookup = U32(descriptor) != 0 ? U32(descriptor) : U32(descriptor + 16);
        for (uint32_t entry = lookup;; entry += 4) {
            const uint32_t value = U32(Offset(entry, 4, "import lookup table"));
            if (value == 0) break;
            if (value & kImportByOrdinal) {
                count(0);
                import.ordinals.push_back(static_cast<uint16_t>(value & 0xFFFF));
            } else {
                // A two-byte hint, then the name.
                const size_t at = Offset(value, 3, "import name") + 2;
                count(CStringLength(at));
                import.functions.push_back(CString(at));
            }
        }
        imports.push_back(import);
    }
    return imports;
}

PeVersionInfo PeImage::VersionInfo() const {
    if (directories_.size() <= kResourceDirectory || directories_[kResourceDirectory].first == 0) {
        Malformed("no resources");
    }
    const uint32_t root = directories_[kResourceDirectory].first;
    // Type, name, language: the entry with the version type, then the first
    // name and the first language under it.
    auto entryAt = [&](uint32_t directoryOffset, bool wantType) -> uint32_t {
        // Offsets inside the resource tree count from its root, not from the directory that holds
        // them.
        const size_t directory = Offset(root + directoryOffset, 16, "resource directory");
        // Entries with names come first, then those with numbers; the two counts are stored apart.
        const uint32_t count = U16(directory + 12) + U16(directory + 14);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t entry = Offset(root + directoryOffset + 16 + i * 8, 8, "resource entry");
            // A named entry has its high bit set in the first field, so it cannot match the type
            // number.
            if (!wantType || U32(entry) == kVersionResourceType) return U32(entry + 4);
        }
        Malformed("no version resource");
    };
    uint32_t next = entryAt(0, true);
    // Two steps down, name and then language; each must start from a subdirectory.
    for (int level = 0; level < 2; ++level) {
        if ((next & kSubdirectoryBit) == 0) Malformed("resource tree too shallow");
        next = entryAt(next & ~kSubdirectoryBit, false);
    }
    if (next & kSubdirectoryBit) Malformed("resource tree too deep");
    // The data entry itself is found from the root, but the address it holds is an ordinary image
    // address, so it goes to Offset without root.
    const size_t dataEntry = Offset(root + next, 16, "resource data entry");
    const uint32_t size = U32(dataEntry + 4);
    const size_t data = Offset(U32(dataEntry), size, "version resource");

    // Each block: length, value length, type (1: text, value length in
    // characters), a UTF-16 key, the value and the child blocks, each part
    // starting on four bytes from the resource's start.
    struct Block {
        std::string key;
        size_t value = 0;
        size_t valueBytes = 0;
        size_t children = 0;
        size_t end = 0;
    };
    // Positions are relative to data, as the four-byte alignment is, and limit is the end of the
    // enclosing block. The minimum length of 6 covers the three header fields and keeps the loops
    // below moving forward.
    auto blockAt = [&](size_t at, size_t limit) {
        Block block;
        const uint16_t length = U16(data + at);
        const uint16_t valueLength = U16(data + at + 2);
        const uint16_t type = U16(data + at + 4);
        block.end = at + length;
        if (length < 6 || block.end > limit) Malformed("version block length");
        size_t cursor = at + 6;
        for (; cursor + 2 <= block.end && U16(data + cursor) != 0; cursor += 2) {
            const uint16_t c = U16(data + cursor);
            block.key += c < 0x80 ? static_cast<char>(c) : '?';
        }
        block.value = AlignUp4(cursor + 2);
        block.valueBytes = type == 1 ? valueLength * 2u : valueLength;
        // Rounding up can pass the end of a block without children: a value ending at 30 in a
        // block ending at 30 would give 32. The clamp makes that an empty range.
        block.children = std::min(block.end, AlignUp4(block.value + block.valueBytes));
        if (block.value + block.valueBytes > block.end) Malformed("version block value");
        return block;
    };

    PeVersionInfo info;
    const Block top = blockAt(0, size);
    // The signature is read only once 24 value bytes are known to be there, enough for both
    // versions below.
    if (top.key != "VS_VERSION_INFO" || top.valueBytes < 24 || U32(data + top.value) != kFixedFileInfoSignature) {
        Malformed("VS_VERSION_INFO");
    }
    SplitVersion(U32(data + top.value + 8), U32(data + top.value + 12), info.fileVersion);
    SplitVersion(U32(data + top.value + 16), U32(data + top.value + 20), info.productVersion);
    for (size_t at = top.children; at < top.end;) {
        const Block child = blockAt(at, top.end);
        if (child.key == "StringFileInfo" && child.children < child.end) {
            // Only the first string table is read, so the strings come from one language when
            // there are several.
            const Block table = blockAt(child.children, child.end);
            for (size_t s = table.children; s < table.end;) {
                const Block text = blockAt(s, table.end);
                std::string value;
                // Stops at the terminator, which the value length may include. Characters outside
                // ASCII become '?', as in keys.
                for (size_t c = 0; c + 2 <= text.valueBytes; c += 2) {
                    const uint16_t ch = U16(data + text.value + c);
                    if (ch == 0) break;
                    value += ch < 0x80 ? static_cast<char>(ch) : '?';
                }
                info.strings[text.key] = value;
                // A block's length leaves out the padding after it, so a block ending at 45 is
                // followed by one at 48.
                s = AlignUp4(text.end);
            }
        }
        at = AlignUp4(child.end);
    }
    return info;
}

size_t PeImage::Offset(uint32_t rva, uint64_t size, const char* what) const {
    for (const PeSection& section : sections_) {
        if (rva >= section.virtualAddress && rva - section.virtualAddress + size <= section.rawSize) {
            const uint64_t offset = uint64_t{section.rawOffset} + (rva - section.virtualAddress);
            if (offset + size > bytes_.size()) break;
            return static_cast<size_t>(offset);
        }
    }
    Malformed(what);
}

// Puts the low byte first, whatever the byte order of the machine.
uint16_t PeImage::U16(size_t offset) const {
    if (offset + 2 > bytes_.size()) Malformed("read past the end");
    return static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
}

uint32_t PeImage::U32(size_t offset) const { return U16(offset) | static_cast<uint32_t>(U16(offset + 2)) << 16; }

size_t PeImage::CStringLength(size_t offset) const {
    if (offset >= bytes_.size()) Malformed("text past the end");
    const auto* begin = reinterpret_cast<const char*>(bytes_.data()) + offset;
    const auto* end = reinterpret_cast<const char*>(bytes_.data()) + bytes_.size();
    const auto* zero = std::find(begin, end, '\0');
    if (zero == end) Malformed("unterminated text");
    return static_cast<size_t>(zero - begin);
}

std::string PeImage::CString(size_t offset) const {
    return std::string(reinterpret_cast<const char*>(bytes_.data()) + offset, CStringLength(offset));
}

}  // namespace kru::launch
