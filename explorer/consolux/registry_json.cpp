/*
 * Turns registry-editor text into indented JSON by parsing it back into keys and values.
 * FormatRegistryJson walks the parsed keys in order and hands each value to Data, which picks a
 * typed form by the value's type and falls back to a list of bytes when the data does not fit that
 * type. Names, paths and strings pass through Utf8 on the way, since the JSON library refuses to
 * dump text that is not UTF-8.
 */
#include "explorer/consolux/registry_json.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "explorer/database/text_format.h"
#include "platform/cp1252.h"
#include "platform/reg_text.h"

namespace kru::consolux {

namespace {

using json = nlohmann::ordered_json;

// Registry names and strings are Windows-1252 bytes; JSON texts are UTF-8.
std::string Utf8(const std::string& narrow) {
    std::u16string wide;
    // The cast keeps bytes from 0x80 up from turning negative where char is signed; 0x80, the euro
    // sign, becomes the UTF-8 bytes E2 82 AC.
    for (const char c : narrow) wide += kru::cp1252::ToUtf16(static_cast<uint8_t>(c));
    return kru::host::Utf16ToUtf8(wide);
}

std::string TypeName(uint32_t type) {
    switch (type) {
    case kru::regtext::kNone: return "REG_NONE";
    case kru::regtext::kString: return "REG_SZ";
    case kru::regtext::kExpandString: return "REG_EXPAND_SZ";
    case kru::regtext::kBinary: return "REG_BINARY";
    case kru::regtext::kDword: return "REG_DWORD";
    case kru::regtext::kMultiString: return "REG_MULTI_SZ";
    default: break;
    }
    // A type without a name here keeps its number, so type 11 reads 0x0000000B.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(type));
    return text;
}

// The strings of string data, each up to its zero byte; the list's closing
// empty string and a missing last zero are not strings of their own.
std::vector<std::string> Strings(const std::vector<uint8_t>& data) {
    std::vector<std::string> strings(1);
    for (const uint8_t byte : data) {
        if (byte == 0) {
            strings.emplace_back();
        } else {
            strings.back() += static_cast<char>(byte);
        }
    }
    while (!strings.empty() && strings.back().empty()) strings.pop_back();
    // The bytes a, 0, b, 0, 0 leave a, b and two empty strings, which go; an empty string between
    // others stays.
    return strings;
}

json Data(const kru::regtext::Value& value) {
    const std::vector<uint8_t>& data = value.data;
    const bool endsInZero = !data.empty() && data.back() == 0;
    switch (value.type) {
    case kru::regtext::kString:
    case kru::regtext::kExpandString: {
        const std::vector<std::string> strings = Strings(data);
        // Text with a zero byte inside is not one string: its bytes.
        if (endsInZero && strings.size() <= 1) return Utf8(strings.empty() ? std::string() : strings.front());
        break;
    }
    case kru::regtext::kDword:
        // Least significant byte first: 01 02 00 00 gives 513. Any other size is written as bytes.
        if (data.size() == 4)
            return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
        break;
    case kru::regtext::kMultiString: {
        // An explicit array, so that data without strings gives [] and not null.
        json list = json::array();
        for (const std::string& text : Strings(data)) list.push_back(Utf8(text));
        return list;
    }
    default: break;
    }
    return json(data);
}

}  // namespace

std::string FormatRegistryJson(const std::string& registryText) {
    kru::regtext::Document document;
    std::string error;
    if (!kru::regtext::Parse(registryText, document, error)) {
        throw std::runtime_error("the registry keys do not read back as registry-editor text: " + error);
    }
    json keys = json::array();
    for (const kru::regtext::Key& key : document.keys) {
        json values = json::array();
        for (const kru::regtext::Value& value : key.values) {
            values.push_back({{"name", Utf8(value.name)}, {"type", TypeName(value.type)}, {"data", Data(value)}});
        }
        keys.push_back({{"path", Utf8(key.path)}, {"values", values}});
    }
    const json result{{"format", "consolux-registry"}, {"version", 1}, {"keys", keys}};
    return result.dump(2) + "\n";
}

}  // namespace kru::consolux
