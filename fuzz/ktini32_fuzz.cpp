// The INI library (KTINI32) driven by a call sequence that the fuzz input
// spells: put, remove, exists and write, on names that collide in letter
// case and on raw bytes.
//
// Promises checked: no call crashes; each call answers as an insertion-ordered
// model of sections and items says (names without regard to ASCII case, a
// put refused only for text a file cannot carry); a written file reads back
// to exactly the model.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drivers/common/ini_text.h"
#include "platform/ktini.h"
#include "support.h"

using kru::drivers::IniDocument;
using kru::drivers::ParseIniText;
using kru::fuzz::FuzzPath;
using kru::fuzz::FuzzReadFile;

namespace {

// Turns the fuzz bytes into choices. Past the end Byte gives 0, so a step cut short still
// completes: a missing name becomes kPool[0], "a".
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string Text() {
        static const char* const kPool[] = {
            "a",   "A",  "b",  "LastInterface", "lastinterface", "img0", "IMG0", "", " x",
            "a=b", "[x", ";c", "x ;y",          "v\xe9",         "x]",   "k#"};
        const uint8_t pick = Byte();
        // The pool has 16 entries and 0xC0 is 12 times 16, so each entry is equally likely: a pick
        // of 0x11 is 17, and 17 % 16 = 1 gives "A". Picks from 0xC0 up spell raw bytes instead.
        if (pick < 0xC0) return kPool[pick % (sizeof kPool / sizeof *kPool)];
        std::string raw;
        // At most 11 bytes, fewer if the input runs out; they may include NUL, which the caller
        // filters.
        for (uint8_t length = Byte() % 12; length > 0 && !empty(); --length) raw += char(Byte());
        return raw;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Folds only A to Z, independent of locale, so a byte such as 0xE9 matches only itself.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

using Section = std::pair<std::string, std::vector<std::pair<std::string, std::string>>>;

// The expected state of the library. Vectors rather than maps, because the order of insertion and
// the first spelling of each name are part of what is compared.
struct Model {
    std::vector<Section> sections;

    // The pointer goes into the vector, so it holds only until a section is added.
    Section* FindSection(const std::string& name) {
        for (Section& section : sections) {
            if (SameName(section.first, name)) return &section;
        }
        return nullptr;
    }
    std::pair<std::string, std::string>* FindItem(const std::string& section, const std::string& tag) {
        Section* found = FindSection(section);
        if (found == nullptr) return nullptr;
        for (auto& item : found->second) {
            if (SameName(item.first, tag)) return &item;
        }
        return nullptr;
    }
};

// The library gets c_str(), which would end at an embedded NUL while the model kept the whole
// string; such text would make the two disagree for no real reason.
bool Representable(const std::string& text) { return text.find('\0') == std::string::npos; }

void CheckWritten(const Model& model, const std::string& path) {
    std::string bytes;
    FUZZ_CHECK(FuzzReadFile(path, bytes));
    IniDocument document;
    FUZZ_CHECK(ParseIniText(bytes, document).ok());
    std::vector<Section> read;
    for (const std::string& section : document.SectionNames()) read.emplace_back(section, document.Items(section));
    // Compares order, exact spelling and values, and also sections that hold no items.
    FUZZ_CHECK(read == model.sections);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input(data, size);
    IniHandle ini = IniNew(0);
    FUZZ_CHECK(ini != nullptr);
    Model model;
    const std::string path = FuzzPath("pixoconf.ini");
    // The cap of 64 steps bounds the time one input can take.
    for (int step = 0; step < 64 && !input.empty(); ++step) {
        // Each step reads an operation, a section and a tag; only a put reads a value after them.
        // A first byte of 6 gives 6 % 4 = 2, an exists query.
        const uint8_t op = input.Byte() % 4;
        const std::string section = input.Text();
        const std::string tag = input.Text();
        if (!Representable(section) || !Representable(tag)) continue;  // a C string ends at its NUL
        switch (op) {
        case 0: {
            const std::string value = input.Text();
            if (!Representable(value)) break;
            // The put must succeed exactly when all three parts can be written as INI text; a
            // refused put leaves the model unchanged.
            const bool fits = IniDocument::IsRepresentableSection(section) && IniDocument::IsRepresentableKey(tag) &&
                              IniDocument::IsRepresentableValue(value);
            const int32_t put = IniPutString(ini, section.c_str(), tag.c_str(), value.c_str());
            FUZZ_CHECK((put == 0) == fits);
            if (put != 0) break;
            // An existing item keeps its place and first spelling. After putting "a" in section
            // "img0", a put of "A" in "IMG0" changes that same item's value and adds nothing.
            if (auto* item = model.FindItem(section, tag)) {
                item->second = value;
            } else if (Section* found = model.FindSection(section)) {
                found->second.emplace_back(tag, value);
            } else {
                model.sections.push_back({section, {{tag, value}}});
            }
            break;
        }
        case 1: {
            const bool present = model.FindItem(section, tag) != nullptr;
            FUZZ_CHECK((IniRemoveItem(ini, section.c_str(), tag.c_str()) == 0) == present);
            if (!present) break;
            Section* found = model.FindSection(section);
            // Erasing invalidates the iterator, so the loop ends at once. The section stays in the
            // model even when its last item goes, so the written file must still have it.
            for (auto item = found->second.begin(); item != found->second.end(); ++item) {
                if (SameName(item->first, tag)) {
                    found->second.erase(item);
                    break;
                }
            }
            break;
        }
        case 2:
            FUZZ_CHECK((IniItemExists(ini, section.c_str(), tag.c_str()) != 0) ==
                       (model.FindItem(section, tag) != nullptr));
            break;
        default:
            // A write can come at any step and more than once, and later steps go on with the same
            // handle, so writing must not disturb what it holds.
            FUZZ_CHECK(IniWriteToFile(ini, path.c_str()) == 0);
            CheckWritten(model, path);
            break;
        }
    }
    IniDispose(ini);
    return 0;
}
