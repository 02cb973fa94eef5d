#include "bench/bench_host.h"

#include <stdexcept>

#include "platform/host_export.h"
#include "hostdb/ids.h"

BenchHost::BenchHost(const std::string& modulePath)
    : module_(modulePath), database_(std::make_unique<kruhost::Database>()) {
    if (!module_.loaded()) throw std::runtime_error("cannot load " + modulePath + ": " + module_.Error());
    auto create = reinterpret_cast<KruCreateResourceExpertFn>(KruFindHostExport(module_, kCreateResourceExpertName, kCreateResourceExpertOrdinal));
    if (create == nullptr) throw std::runtime_error(modulePath + " has no kruCreateResourceExpert");
    database_->options().recordCalls = false;
    if (FAILED(create(CLSID_ResourceExpert, &expert_)) || expert_ == nullptr) {
        expert_ = nullptr;
        throw std::runtime_error(modulePath + " made no expert");
    }
    expert_->SetConfiguration(database_->configuration(), 0);
}

BenchHost::~BenchHost() {
    if (expert_ != nullptr) expert_->Release();
}

HRESULT BenchHost::Refresh() {
    // The host passes its own window object; the module only checks that
    // there is one.
    int target = 0;
    return expert_->Refresh(&target, 1);
}

std::string BenchHost::BuiltModule() { return KRU_BENCH_MODULE; }

size_t CountObjects(const kruhost::Database& database, REFGUID type) {
    size_t count = 0;
    for (const kruhost::ObjectView& object : database.objects()) {
        if (object.type == type) ++count;
    }
    return count;
}
