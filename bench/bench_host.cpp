#include "bench/bench_host.h"

#include <stdexcept>

#include "hostdb/ids.h"
#include "platform/winapi.h"
#include "tests/support/test_folders.h"

namespace kru::bench {

BenchHost::BenchHost(const std::string& modulePath)
    : database_(std::make_unique<kru::host::Database>()), host_(modulePath) {
    database_->options().recordCalls = false;
    if (FAILED(host_.CreateExpert())) throw std::runtime_error(modulePath + " made no expert");
    // Comes after CreateExpert has succeeded, since the expert is what receives the configuration.
    host_.SetConfiguration(database_->configuration());
}

BenchHost::~BenchHost() = default;

HRESULT BenchHost::Refresh() { return host_.Refresh(); }

std::string BenchHost::BuiltModule() { return kru::test::BuildFolder() + "/" + KRU_BENCH_MODULE; }

size_t CountObjects(const kru::host::Database& database, REFGUID type) {
    size_t count = 0;
    for (const kru::host::ObjectView& object : database.objects()) {
        if (object.type == type) ++count;
    }
    return count;
}

void ResetRegistryCalls() { KruRegistryResetCallCounts(); }

unsigned long RegistryCalls() {
    static const char* const kCounted[] = {"RegOpenKeyExA",    "RegCreateKeyExA", "RegQueryValueExA",
                                           "RegSetValueExA",   "RegEnumValueA",   "RegEnumKeyExA",
                                           "RegQueryInfoKeyA", "RegDeleteValueA", "RegDeleteKeyA"};
    unsigned long calls = 0;
    for (const char* call : kCounted) calls += KruRegistryCallCount(call);
    // The registry does not count its closes: one for every key opened or
    // created, which on a bench machine every open and create is.
    return calls + KruRegistryCallCount("RegOpenKeyExA") + KruRegistryCallCount("RegCreateKeyExA");
}

}  // namespace kru::bench
