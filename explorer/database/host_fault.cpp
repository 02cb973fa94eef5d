/*
 * Turns a text such as IkruObject::Commit@2=0x80004005 into a rule that gives a chosen call a
 * fixed result, and applies such rules while calls run. ParseFault splits the text at the first @
 * and the next =, checks the method against a table built from the slot lists, and leaves the code
 * to ParseResult. TakeFault is asked with a method name and answers with the code of a matching
 * rule, if there is one. Bad text is refused with std::invalid_argument during parsing, so
 * TakeFault does no checking.
 */
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "explorer/database/database_impl.h"
#include "explorer/database/host_result_names.h"

namespace kru::host {

namespace {

// The methods a fault can name: every call the host records, apart from the
// placeholder slots, which fail anyway.
#define CONFIGURATION_METHOD(slot, name, parameters, arguments) "IkruConfiguration::" #name,
#define OBJECT_METHOD(slot, name, parameters, arguments) "IkruObject::" #name,
#define QUERY_METHOD(slot, name, parameters, arguments) "IkruQuery::" #name,
#define ENUMID_METHOD(slot, name, parameters, arguments) "IkruEnumID::" #name,
// The slot rows expand to quoted names ending in a comma, so a method added to a slot list can be
// named in a fault without a change here.
const char* const kMethods[] = {
    "IkruConfiguration::QueryInterface",
    KRU_CONFIGURATION_SLOTS(CONFIGURATION_METHOD, KRU_SLOT_NONE) "IkruObject::QueryInterface",
    KRU_OBJECT_SLOTS(OBJECT_METHOD, KRU_SLOT_NONE) "IkruQuery::QueryInterface",
    KRU_QUERY_SLOTS(QUERY_METHOD, KRU_SLOT_NONE) "IkruEnumID::QueryInterface",
    KRU_ENUMID_SLOTS(ENUMID_METHOD, KRU_SLOT_NONE) "ISupportErrorInfo::InterfaceSupportsErrorInfo",
};
#undef CONFIGURATION_METHOD
#undef OBJECT_METHOD
#undef QUERY_METHOD
#undef ENUMID_METHOD

[[noreturn]] void Malformed(const std::string& text, const std::string& why) {
    throw std::invalid_argument("fault \"" + text + "\": " + why +
                                " (expected Interface::Method@n=hr, n a call number or *, hr a result code or name)");
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Non-empty from `from` on and made only of characters that pass `test`.
bool AllOf(const std::string& text, size_t from, bool (*test)(char)) {
    return from < text.size() && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), test);
}

template <typename List>
std::string Joined(const List& items) {
    std::string joined;
    for (const auto& item : items) joined += (joined.empty() ? "" : ", ") + std::string(item);
    return joined;
}

HRESULT ParseResult(const std::string& fault, const std::string& text) {
    if (const std::optional<HRESULT> named = ResultByName(text)) return *named;
    // Text shaped like a name gets the list of known names instead of the message about number
    // formats.
    if (!text.empty() && (text[0] == 'S' || text[0] == 'E') && text.find('_') == 1) {
        Malformed(fault, "result \"" + text + "\" is not a name the host knows (" + Joined(ResultNames()) + ")");
    }
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (text.size() > 10 || !AllOf(text, 2, IsHexDigit))
            Malformed(fault, "result \"" + text + "\" is not a 32-bit hexadecimal code");
        return static_cast<HRESULT>(std::strtoul(text.c_str() + 2, nullptr, 16));
    }
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (!AllOf(text, digits, IsDigit) || text.size() - digits > 10)
        Malformed(fault, "result \"" + text + "\" is not a decimal or 0x hexadecimal code");
    // A code may be written signed or unsigned: -2147467259 and 2147500037 have the same 32 bits,
    // 0x80004005. The ten-digit limit above keeps strtoll from overflowing before the range test.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value < -2147483648LL || value > 4294967295LL) Malformed(fault, "result \"" + text + "\" is not 32 bits");
    return static_cast<HRESULT>(static_cast<uint32_t>(value));
}

}  // namespace

Fault ParseFault(const std::string& text) {
    const size_t at = text.find('@');
    if (at == std::string::npos) Malformed(text, "no '@'");
    const size_t equals = text.find('=', at);
    if (equals == std::string::npos) Malformed(text, "no '=' after '@'");
    Fault fault;
    fault.method = text.substr(0, at);
    if (std::none_of(std::begin(kMethods), std::end(kMethods), [&](const char* m) { return fault.method == m; }))
        Malformed(text, "the host has no method \"" + fault.method + "\"; it has " + Joined(kMethods));
    const std::string nth = text.substr(at + 1, equals - at - 1);
    if (nth == "*") {
        // 0 stands for every call, which is why a written 0 is refused below.
        fault.nth = 0;
    } else {
        // Nine digits stay below 2^32, so strtoul cannot overflow.
        if (!AllOf(nth, 0, IsDigit) || nth.size() > 9) Malformed(text, "call number \"" + nth + "\" is not a number");
        fault.nth = static_cast<unsigned>(std::strtoul(nth.c_str(), nullptr, 10));
        if (fault.nth == 0) Malformed(text, "calls count from 1");
    }
    fault.hr = ParseResult(text, text.substr(equals + 1));
    return fault;
}

std::optional<HRESULT> Database::Impl::TakeFault(std::string_view method) {
    std::optional<HRESULT> hit;
    // Matching rules all count the call, even after one has hit; stopping at the first would leave
    // later rules one call behind. With rules @1 and @2 on one method, the first call gets the
    // first code and the second call the second. If several apply to one call, the earliest in the
    // list wins.
    for (ActiveFault& active : faults) {
        if (active.fault.method != method) continue;
        ++active.seen;
        if (!hit && (active.fault.nth == 0 || active.seen == active.fault.nth)) hit = active.fault.hr;
    }
    return hit;
}

}  // namespace kru::host
