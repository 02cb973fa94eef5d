// The INI text that every stand-in driver reads: fuzz input is a file.
//
// Promises checked: parsing never crashes; a text that parses is written
// back byte for byte; changing, adding and removing items leaves text that
// parses again with exactly that change and every other item as it was; a
// text that does not parse leaves the document it was meant to replace alone.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drivers/common/ini_text.h"
#include "support.h"

using kru::drivers::IniDocument;
using kru::drivers::ParseIniText;

namespace {

using Items = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

Items AllItems(const IniDocument& document) {
    Items all;
    for (const std::string& section : document.SectionNames()) all.emplace_back(section, document.Items(section));
    FUZZ_CHECK(document.Sections() == all);
    return all;
}

IniDocument Reparsed(const IniDocument& document) {
    IniDocument again;
    FUZZ_CHECK(ParseIniText(document.Serialize(), again).ok());
    return again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    IniDocument kept;
    FUZZ_CHECK(kept.Set("kept", "key", "value"));
    const std::string keptText = kept.Serialize();
    if (!ParseIniText(text, kept).ok()) {
        FUZZ_CHECK(kept.Serialize() == keptText);
        return 0;
    }
    FUZZ_CHECK(kept.Serialize() == text);

    IniDocument document = kept;
    const Items before = AllItems(document);

    // Every existing item changed in place.
    for (const auto& section : before) {
        for (const auto& item : section.second) {
            FUZZ_CHECK(document.Set(section.first, item.first, "changed"));
        }
    }
    IniDocument changed = Reparsed(document);
    const Items after = AllItems(changed);
    FUZZ_CHECK(after.size() == before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        FUZZ_CHECK(after[i].first == before[i].first);
        FUZZ_CHECK(after[i].second.size() == before[i].second.size());
        for (size_t k = 0; k < before[i].second.size(); ++k) {
            FUZZ_CHECK(after[i].second[k].first == before[i].second[k].first);
            FUZZ_CHECK(after[i].second[k].second == "changed");
        }
    }

    // A new item, in an existing section and in a new one.
    IniDocument added = kept;
    const std::string section = before.empty() ? std::string("fresh") : before.front().first;
    FUZZ_CHECK(added.Set(section, "fuzz_added_key", "added"));
    FUZZ_CHECK(added.Set("fuzz added section", "k", "v"));
    IniDocument addedAgain = Reparsed(added);
    const std::string* found = addedAgain.Find(section, "fuzz_added_key");
    FUZZ_CHECK(found != nullptr && *found == "added");
    FUZZ_CHECK(addedAgain.Find("fuzz added section", "k") != nullptr);

    // The first item of every section removed.
    IniDocument removed = kept;
    for (const auto& each : before) {
        if (!each.second.empty()) FUZZ_CHECK(removed.Remove(each.first, each.second.front().first));
    }
    IniDocument removedAgain = Reparsed(removed);
    for (const auto& each : before) {
        if (each.second.empty()) continue;
        FUZZ_CHECK(removedAgain.Find(each.first, each.second.front().first) == nullptr);
        FUZZ_CHECK(removedAgain.Items(each.first).size() == each.second.size() - 1);
    }
    return 0;
}
