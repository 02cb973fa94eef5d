#include "platform/posix/registry_faults.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/posix/environment_watch.h"
#include "platform/posix/kernel.h"
#include "platform/posix/registry_hive.h"

namespace kru::registry {
namespace {

struct Rule {
    std::string call;
    unsigned long nth = 0;  // 0: every call
    LONG code = ERROR_SUCCESS;
};

struct Knob {
    std::string text;
    std::vector<Rule> rules;
    // Calls counted so far, by name: a handful, looked at on every call.
    struct Counted {
        std::string first;              // the call's name
        unsigned long second = 0;       // how many so far
        const char* spelled = nullptr;  // the text it was first counted with
    };
    std::vector<Counted> calls;
    size_t last = 0;  // the place in calls of the call counted last
};

Knob& TheKnob() {
    static Knob knob;
    return knob;
}

// "Call@n=code" or "Call@*=code"; anything else is dropped, so a typo in a
// test shows as a fault that never fires rather than as a broken registry.
bool ParseRule(const std::string& entry, Rule& rule) {
    const size_t at = entry.find('@');
    const size_t equals = entry.find('=', at == std::string::npos ? 0 : at);
    if (at == std::string::npos || at == 0 || equals == std::string::npos) return false;
    rule.call = entry.substr(0, at);
    const std::string nth = entry.substr(at + 1, equals - at - 1);
    const std::string code = entry.substr(equals + 1);
    char* end = nullptr;
    if (nth == "*") {
        rule.nth = 0;
    } else {
        // A count past what a run makes is a typo like any other (why unused).
        std::string why;
        const std::optional<uint64_t> number =
            kru::platform::ParseBoundedNumber("KRU_REGISTRY_FAIL", nth, 0xFFFFFFFFu, why);
        if (!number || *number == 0) return false;
        rule.nth = static_cast<unsigned long>(*number);
    }
    rule.code = static_cast<LONG>(std::strtol(code.c_str(), &end, 0));
    return !code.empty() && *end == '\0' && rule.code != ERROR_SUCCESS;
}

void Reload(Knob& knob, const std::string& text) {
    knob.text = text;
    knob.rules.clear();
    knob.calls.clear();
    size_t from = 0;
    while (from <= text.size()) {
        size_t comma = text.find(',', from);
        if (comma == std::string::npos) comma = text.size();
        Rule rule;
        if (ParseRule(text.substr(from, comma - from), rule)) knob.rules.push_back(rule);
        from = comma + 1;
    }
}

// The count of the named call; null when it was not counted yet.
unsigned long* CountOf(Knob& knob, const char* call) {
    // The registry calls name themselves with the same text every time, so
    // its address finds them before the names are compared.
    for (auto& counted : knob.calls) {
        if (counted.spelled == call) return &counted.second;
    }
    for (auto& counted : knob.calls) {
        if (std::strcmp(counted.first.c_str(), call) == 0) return &counted.second;
    }
    return nullptr;
}

// The count of the named call, counted from now on when it was not yet;
// remembered as the one counted last.
unsigned long& CountFor(Knob& knob, const char* call) {
    size_t place = 0;
    while (place < knob.calls.size() && knob.calls[place].spelled != call) ++place;
    if (place == knob.calls.size()) {
        place = 0;
        while (place < knob.calls.size() && std::strcmp(knob.calls[place].first.c_str(), call) != 0) ++place;
    }
    if (place == knob.calls.size()) knob.calls.push_back(Knob::Counted{call, 0, call});
    knob.last = place;
    return knob.calls[place].second;
}

// Every call of the registry comes here: the variable is compared with the
// knob only when it was looked up again, out of the common path.
posix::WatchedVariable theVariable("KRU_REGISTRY_FAIL");
size_t theLooks = 0;

void LookedAgain(Knob& knob, const std::optional<std::string>& text) {
    theLooks = theVariable.looks();
    static const std::string kUnset;
    const std::string& now = text ? *text : kUnset;
    if (now != knob.text) Reload(knob, now);
}

}  // namespace

Knob& CurrentKnob() {
    Knob& knob = TheKnob();
    const std::optional<std::string>& text = theVariable.Get();
    if (theLooks != theVariable.looks()) LookedAgain(knob, text);
    return knob;
}

LONG InjectedFailure(const char* call) {
    Knob& knob = CurrentKnob();
    // A call made many times in a row is the one counted last.
    unsigned long& counted = knob.last < knob.calls.size() && knob.calls[knob.last].spelled == call
                                 ? knob.calls[knob.last].second
                                 : CountFor(knob, call);
    const unsigned long nth = ++counted;
    for (const Rule& rule : knob.rules) {
        if (rule.call == call && (rule.nth == 0 || rule.nth == nth)) return rule.code;
    }
    return ERROR_SUCCESS;
}

}  // namespace kru::registry

extern "C" {

KRUWIN_API DWORD KruRegistryCallCount(LPCSTR call) {
    std::lock_guard<std::mutex> guard(kru::registry::HiveMutex());
    kru::registry::Knob& knob = kru::registry::CurrentKnob();
    const unsigned long* counted = call == nullptr ? nullptr : kru::registry::CountOf(knob, call);
    return counted == nullptr ? 0 : static_cast<DWORD>(*counted);
}

KRUWIN_API void KruRegistryResetCallCounts() {
    std::lock_guard<std::mutex> guard(kru::registry::HiveMutex());
    kru::registry::CurrentKnob().calls.clear();
}

}  // extern "C"
