// The document of the committed state (see database.h for its shape).
#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "explorer/database/database_impl.h"
#include "explorer/database/host_object.h"
#include "explorer/database/text_format.h"

namespace kru::host {

namespace {

using nlohmann::json;

constexpr const char* kFormat = "consolux-configuration";
constexpr int kVersion = 1;

// Valid UTF-16 becomes a plain JSON string. Other text, such as one with a lone surrogate, has no
// UTF-8 form and would make dump throw, so its code units are kept as numbers: 0x0041 followed by
// 0xD800 becomes {"utf16": [65, 55296]}. TextField reads both forms back.
json TextValue(const std::u16string& text) {
    if (IsValidUtf16(text)) return Utf16ToUtf8(text);
    json units = json::array();
    for (char16_t unit : text) units.push_back(static_cast<unsigned>(unit));
    return json{{"utf16", units}};
}

}  // namespace

// Works in two passes: the first collects the ids of the objects to be written, the second writes
// those objects in slot order. The default json type keeps object keys sorted, so the order of the
// property maps does not affect the text.
std::string Database::Impl::Document() const {
    // Only objects with a committed state go in; references to any other
    // object cannot be resolved on reading and are left out.
    std::unordered_map<uint32_t, std::string> stored;
    for (const HostObject* object : objects)
        if (object && !object->removed && object->committed) stored.emplace(object->number, FormatGuid(object->id));
    const auto idOf = [&](uint32_t number) -> const std::string* {
        const auto found = stored.find(number);
        return found == stored.end() ? nullptr : &found->second;
    };

    // Starts as an array so that a database without committed objects gives [] and not null, which
    // Load would refuse.
    json list = json::array();
    for (const HostObject* object : objects) {
        if (!object || object->removed || !object->committed) continue;
        const PropertySet& state = *object->committed;
        json properties = json::object();
        for (const auto& [tag, value] : state.i32) properties[FormatHex(tag)] = value;
        for (const auto& [tag, value] : state.u32) properties[FormatHex(tag)] = value;
        for (const auto& [tag, value] : state.text) properties[FormatHex(tag)] = TextValue(value);
        for (const auto& [tag, target] : state.reference)
            if (const std::string* id = idOf(target)) properties[FormatHex(tag)] = *id;
        // Targets that are not stored are skipped one by one, but the tag is written even when no
        // id remains. Targets 2 and 5 with only 2 stored give a list of one id, and an empty array
        // comes back as an empty array.
        for (const auto& [tag, targets] : state.references) {
            json ids = json::array();
            for (uint32_t target : targets)
                if (const std::string* id = idOf(target)) ids.push_back(*id);
            properties[FormatHex(tag)] = ids;
        }
        json entry = {{"number", object->number},
                      {"id", FormatGuid(object->id)},
                      {"type", FormatGuid(object->type)},
                      {"properties", properties}};
        // A hardware number of 0 means the object owns nothing. Only the owner's side is written;
        // Load derives the owner field of the owned object from it.
        if (const std::string* owned = object->hardware ? idOf(object->hardware) : nullptr) entry["owns"] = *owned;
        list.push_back(entry);
    }
    const json document = {{"format", kFormat}, {"version", kVersion}, {"nextNumber", nextNumber}, {"objects", list}};
    return document.dump(2) + "\n";
}

namespace {

[[noreturn]] void Invalid(const std::string& why) { throw std::runtime_error(why); }

GUID GuidField(const json& value, const std::string& where) {
    if (!value.is_string()) Invalid(where + " is not a GUID text");
    const std::optional<GUID> guid = ParseGuid(value.get<std::string>());
    if (!guid) Invalid(where + " \"" + value.get<std::string>() + "\" is not a GUID");
    return *guid;
}

// The parser stores non-negative integers as unsigned and negative ones as signed, so the sign is
// tested before the value is read as unsigned, where -1 would turn into 18446744073709551615.
// Fractions such as 1.0 are refused. The final cast needs most to fit 32 bits.
uint32_t UnsignedField(const json& value, const std::string& where, uint64_t most) {
    if (!value.is_number_integer() ||
        (value.is_number_integer() && !value.is_number_unsigned() && value.get<int64_t>() < 0) ||
        value.get<uint64_t>() > most)
        Invalid(where + " is not a number from 0 to " + std::to_string(most));
    return static_cast<uint32_t>(value.get<uint64_t>());
}

// Accepts exactly 0x and eight hexadecimal digits, so the shifts fill 32 bits without losing any.
// 0x0000001F passes through 1 and ends as 1 * 16 + 15 = 31. Both letter cases are taken, so two
// different keys can name one tag, which Load checks for.
std::optional<KruTag> ParseTag(const std::string& text) {
    if (text.size() != 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
    uint32_t tag = 0;
    for (size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        tag = tag << 4 | static_cast<uint32_t>(digit);
    }
    return tag;
}

std::u16string TextField(const json& value, const std::string& where) {
    if (value.is_string()) {
        std::optional<std::u16string> text = Utf8ToUtf16(value.get<std::string>());
        if (!text) Invalid(where + " is not valid UTF-8");
        return *text;
    }
    // The object form must hold utf16 and nothing else. Surrogates are not checked for pairs,
    // since this form exists for text that is not valid UTF-16.
    if (value.is_object() && value.size() == 1 && value.contains("utf16") && value["utf16"].is_array()) {
        std::u16string text;
        for (const json& unit : value["utf16"])
            text += static_cast<char16_t>(UnsignedField(unit, where + " unit", 0xFFFF));
        return text;
    }
    Invalid(where + " is not a text");
}

// Parses the text, refusing a key given twice in one JSON object (the parser
// would keep the last one, so a second "objects" would drop every object)
// and nesting deeper than any document of this host.
json ParseStrictly(const std::string& text) {
    // The outermost value has depth 0, so 16 nested levels pass and the 17th is refused. A text
    // kept as units sits deepest in the expected shape, at six levels: document, objects, entry,
    // properties, text object, unit list.
    constexpr int kMaxDepth = 16;
    std::vector<std::set<std::string>> keys;  // of the objects open now
    const json::parser_callback_t check = [&](int depth, json::parse_event_t event, json& parsed) {
        switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
            if (depth >= kMaxDepth) Invalid("nested deeper than " + std::to_string(kMaxDepth) + " levels");
            if (event == json::parse_event_t::object_start) keys.emplace_back();
            break;
        case json::parse_event_t::object_end: keys.pop_back(); break;
        case json::parse_event_t::key:
            // keys.back() belongs to the innermost open object, since sets are pushed and popped
            // with the objects. The same key in two different objects is therefore no clash.
            if (!keys.back().insert(parsed.get<std::string>()).second)
                Invalid("the key \"" + parsed.get<std::string>() + "\" is given twice in one object");
            break;
        default: break;
        }
        return true;
    };
    try {
        return json::parse(text, check);
    } catch (const json::parse_error& e) {
        // Only syntax errors are reworded here. What the callback throws through Invalid is not a
        // parse_error and leaves with its own message.
        Invalid(std::string("not a JSON document: ") + e.what());
    }
}

// Refuses a member the document's shape does not have.
void OnlyKnownMembers(const json& object, std::initializer_list<const char*> known, const std::string& where) {
    for (const auto& member : object.items()) {
        if (std::none_of(known.begin(), known.end(), [&](const char* name) { return member.key() == name; }))
            Invalid(where + " has an unknown member \"" + member.key() + "\"");
    }
}

}  // namespace

// Makes three passes over the entries: create and index the objects, fill in properties and
// ownership, then commit.
void Database::Impl::Load(const std::string& text) {
    const json document = ParseStrictly(text);
    // The object test must come first because value throws on anything else. A missing member
    // reads as null, which differs from the expected constant and is refused too.
    if (!document.is_object() || document.value("format", json()) != kFormat)
        Invalid(std::string("not a configuration document (\"format\" is not \"") + kFormat + "\")");
    if (document.value("version", json()) != kVersion)
        Invalid("unsupported document version (this host reads version " + std::to_string(kVersion) + ")");
    // Checked after the version, so a document of another version is refused for its version and
    // not for a member unknown here.
    OnlyKnownMembers(document, {"format", "version", "nextNumber", "objects"}, "the document");
    if (!document.contains("objects") || !document["objects"].is_array()) Invalid("\"objects\" is not a list");
    // One past the highest number is allowed, because that is where a database stands once its
    // numbers are used up.
    const uint32_t next =
        document.contains("nextNumber") ? UnsignedField(document["nextNumber"], "\"nextNumber\"", kMaxNumber + 1) : 1;

    // Objects first, so that references may point forward.
    const json& list = document["objects"];
    std::vector<std::pair<HostObject*, const json*>> loaded;
    uint32_t highest = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const json& entry = list[i];
        const std::string where = "object " + std::to_string(i + 1);
        if (!entry.is_object()) Invalid(where + " is not an object");
        OnlyKnownMembers(entry, {"number", "id", "type", "owns", "properties"}, where);
        for (const char* field : {"number", "id", "type", "properties"})
            if (!entry.contains(field)) Invalid(where + " has no \"" + field + "\"");
        const uint32_t number = UnsignedField(entry["number"], where + " \"number\"", kMaxNumber);
        if (number == 0) Invalid(where + " has number 0");
        const GUID id = GuidField(entry["id"], where + " \"id\"");
        const GUID type = GuidField(entry["type"], where + " \"type\"");
        if (!entry["properties"].is_object()) Invalid(where + " \"properties\" is not an object");
        if (Find(number)) Invalid(where + ": number " + std::to_string(number) + " is used twice");
        if (byId.count(id)) Invalid(where + ": id " + FormatGuid(id) + " is used twice");
        auto* object = new HostObject(this, number, id, type);
        // Slot number - 1 holds the object. Entries may come in any order and leave gaps: numbers
        // 1 and 4 give four slots with the second and third null, and Document skips null slots.
        if (objects.size() < number) objects.resize(number, nullptr);
        objects[number - 1] = object;
        byPointer.emplace(object->face(), object);
        byId.emplace(id, number);
        byType[type].insert(number);
        loaded.emplace_back(object, &entry);
        highest = std::max(highest, number);
    }
    // The larger value wins, so a new object cannot get a number already in use. With objects up
    // to 4, a stored nextNumber of 7 stays 7, while a missing one counts as 1 and gives 5.
    nextNumber = std::max(next, highest + 1);

    const auto resolve = [&](const json& value, const std::string& where) -> HostObject& {
        const GUID id = GuidField(value, where);
        HostObject* target = FindById(id);
        if (target == nullptr) Invalid(where + " refers to " + FormatGuid(id) + ", which the document does not hold");
        return *target;
    };
    for (auto& [object, entry] : loaded) {
        const std::string where = "object " + std::to_string(object->number);
        std::set<KruTag> seen;
        const auto check = [&](const Outcome& outcome, const std::string& at) {
            if (FAILED(outcome.hr)) Invalid(at + ": " + outcome.why);
        };
        for (const auto& [key, value] : (*entry)["properties"].items()) {
            const std::optional<KruTag> tag = ParseTag(key);
            const std::string at = where + " property " + key;
            if (!tag) Invalid(at + ": not a tag (0x and 8 hexadecimal digits)");
            // The parser compares keys as text, so 0x0000000a and 0x0000000A pass there as
            // different keys and are caught here as one tag.
            if (!seen.insert(*tag).second) Invalid(at + ": the tag is given twice");
            switch (TagKind(*tag)) {
            case kKindI32:
                // An unsigned value is also tested as unsigned because reading it as int64_t can
                // wrap: 18446744073709551615 becomes -1 and would pass the lower bound. 2147483648
                // fails that test too, and -2147483649 fails the lower bound.
                if (!value.is_number_integer() || value.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                    (value.is_number_unsigned() && value.get<uint64_t>() > 0x7FFFFFFFu) ||
                    (!value.is_number_unsigned() && value.get<int64_t>() > std::numeric_limits<int32_t>::max()))
                    Invalid(at + " is not a signed 32-bit number");
                object->current.i32[*tag] = static_cast<int32_t>(value.get<int64_t>());
                break;
            case kKindU32: object->current.u32[*tag] = UnsignedField(value, at, 0xFFFFFFFFu); break;
            case kKindText: object->current.text[*tag] = TextField(value, at); break;
            case kKindReference: check(SetReference(*object, *tag, resolve(value, at)), at); break;
            case kKindReferenceArray:
                if (!value.is_array()) Invalid(at + " is not a list of ids");
                object->current.references[*tag];  // an empty array stays an array
                for (const json& id : value) check(Append(*object, *tag, resolve(id, at)), at);
                break;
            default: Invalid(at + ": the tag has no known kind");
            }
        }
        if (entry->contains("owns")) {
            HostObject& owned = resolve((*entry)["owns"], where + " \"owns\"");
            // An owner of 0 means not owned. Both sides are then set together: the owned object
            // gets the owner's number, and the owner keeps the owned number in hardware.
            if (owned.owner != 0) Invalid(where + " \"owns\" an object another object owns");
            owned.owner = object->number;
            object->hardware = owned.number;
        }
    }
    for (auto& [object, entry] : loaded) {
        (void)entry;
        // Commits come last, when the references and ownership links of all objects are in place,
        // because links may point to objects later in the list.
        CommitObject(*object);
    }
}

}  // namespace kru::host
