#include "tests/launch/pe_file.h"

#include <algorithm>

namespace kru::test {

namespace {

constexpr uint32_t kHeadersSize = 0x200;
constexpr uint32_t kSectionRva = 0x1000;
constexpr uint32_t kPeOffset = 0x40;
constexpr uint32_t kOptionalHeaderSize = 224;

void Put16(std::string& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& bytes, size_t at, uint32_t value) {
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

uint32_t Align(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The section's bytes, laid out as they are added; RVAs of what is added.
class Section {
public:
    uint32_t Rva() const { return kSectionRva + static_cast<uint32_t>(bytes_.size()); }
    uint32_t Reserve(size_t size) {
        const uint32_t rva = Rva();
        bytes_.append(size, '\0');
        return rva;
    }
    uint32_t Text(const std::string& text) {
        const uint32_t rva = Rva();
        bytes_ += text;
        bytes_ += '\0';
        return rva;
    }
    // A two-byte hint, then the name.
    uint32_t HintName(const std::string& name) {
        const uint32_t rva = Reserve(2);
        Text(name);
        if (bytes_.size() % 2) bytes_ += '\0';
        return rva;
    }
    void Set32(uint32_t rva, uint32_t value) { Put32(bytes_, rva - kSectionRva, value); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

}  // namespace

std::string PeFile::Bytes() const {
    Section section;
    const uint32_t count = static_cast<uint32_t>(imports.size()) + sharedDescriptors;
    const uint32_t descriptors = section.Reserve((count + 1) * 20);  // and the null one
    auto describe = [&](uint32_t index, uint32_t lookup, uint32_t name) {
        section.Set32(descriptors + index * 20, lookup);       // the lookup table
        section.Set32(descriptors + index * 20 + 12, name);    // the DLL's name
        section.Set32(descriptors + index * 20 + 16, lookup);  // the address table (the same here)
    };
    for (uint32_t i = 0; i < imports.size(); ++i) {
        const PeFileImport& import = imports[i];
        const uint32_t entries = static_cast<uint32_t>(import.names.size() + import.ordinals.size());
        const uint32_t lookup = section.Reserve((entries + 1) * 4);
        uint32_t slot = lookup;
        for (const std::string& name : import.names) {
            section.Set32(slot, section.HintName(name));
            slot += 4;
        }
        for (const uint16_t ordinal : import.ordinals) {
            section.Set32(slot, 0x80000000u | ordinal);
            slot += 4;
        }
        describe(i, lookup, section.Text(import.dll));
    }
    if (sharedDescriptors != 0) {
        const uint32_t lookup = section.Reserve((static_cast<size_t>(sharedEntries) + 1) * 4);
        const uint32_t name = section.HintName("f");
        for (uint32_t e = 0; e < sharedEntries; ++e) section.Set32(lookup + e * 4, name);
        const uint32_t dll = section.Text("shared.dll");
        for (uint32_t d = 0; d < sharedDescriptors; ++d) {
            describe(static_cast<uint32_t>(imports.size()) + d, lookup, dll);
        }
    }

    const uint32_t rawSize = Align(static_cast<uint32_t>(section.bytes().size()), 0x200);
    std::string bytes(kHeadersSize, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    Put32(bytes, 0x3C, kPeOffset);
    bytes.replace(kPeOffset, 4, std::string("PE\0\0", 4));
    const size_t coff = kPeOffset + 4;
    Put16(bytes, coff, 0x14C);  // i386
    Put16(bytes, coff + 2, 1);  // one section
    // A long section name ("/<offset>") is read from the string table after
    // the symbol table: one at the end of the file, with no symbols.
    if (!sectionName.empty() && sectionName[0] == '/') Put32(bytes, coff + 8, kHeadersSize + rawSize);
    Put16(bytes, coff + 16, kOptionalHeaderSize);
    Put16(bytes, coff + 18, 0x2102);  // executable, 32-bit, DLL
    const size_t optional = coff + 20;
    Put16(bytes, optional, 0x10B);  // PE32
    Put32(bytes, optional + 28, 0x10000000);
    Put32(bytes, optional + 32, 0x1000);  // section alignment
    Put32(bytes, optional + 36, 0x200);   // file alignment
    Put16(bytes, optional + 40, 5);       // OS version 5.1
    Put16(bytes, optional + 42, 1);
    Put16(bytes, optional + 48, 5);  // subsystem version 5.1
    Put16(bytes, optional + 50, 1);
    Put32(bytes, optional + 56, kSectionRva + Align(rawSize, 0x1000));  // SizeOfImage
    Put32(bytes, optional + 60, kHeadersSize);
    Put16(bytes, optional + 68, 3);  // console subsystem
    Put32(bytes, optional + 92, 16);
    Put32(bytes, optional + 104, importDirectoryRva != 0 ? importDirectoryRva : descriptors);
    Put32(bytes, optional + 108, (count + 1) * 20);
    const size_t header = optional + kOptionalHeaderSize;
    bytes.replace(header, std::min<size_t>(sectionName.size(), 8), sectionName.substr(0, 8));
    Put32(bytes, header + 8, static_cast<uint32_t>(section.bytes().size()));
    Put32(bytes, header + 12, kSectionRva);
    Put32(bytes, header + 16, rawSize);
    Put32(bytes, header + 20, kHeadersSize);
    Put32(bytes, header + 36, 0xC0000040);  // initialised data, read, write
    std::string raw = section.bytes();
    raw.resize(rawSize, '\0');
    return bytes + raw;
}

}  // namespace kru::test
