#include "explorer/launch/module_host.h"

#include <stdexcept>

#include "explorer/launch/host_export.h"

namespace kru::launch {

ModuleHost::ModuleHost(const std::string& modulePath) : module_(modulePath) {
    if (!module_.loaded()) throw std::runtime_error("cannot load module " + modulePath + ": " + module_.Error());
    create_ = reinterpret_cast<KruCreateResourceExpertFn>(
        FindHostExport(module_, kCreateResourceExpertName, kCreateResourceExpertOrdinal));
    if (create_ == nullptr) {
        throw std::runtime_error("module " + modulePath + " has no " + kCreateResourceExpertName + ": " +
                                 module_.Error());
    }
}

ModuleHost::~ModuleHost() = default;

HRESULT ModuleHost::CreateExpert() {
    expert_.reset();
    IkruResourceExpert* made = nullptr;
    const HRESULT result = create_(CLSID_ResourceExpert, &made);
    // What a failed call left in its out value is not the caller's.
    if (FAILED(result)) return result;
    expert_ = KruPtr<IkruResourceExpert>::Attach(made);
    return expert_ ? result : E_POINTER;
}

HRESULT ModuleHost::SetConfiguration(IkruConfiguration* database) {
    return expert_ ? expert_->SetConfiguration(database, 0) : E_UNEXPECTED;
}

HRESULT ModuleHost::Refresh() {
    if (!expert_) return E_UNEXPECTED;
    // The host passes its own window object; the module only checks that
    // there is one.
    int target = 0;
    return expert_->Refresh(&target, 1);
}

ULONG ModuleHost::ReleaseExpert() {
    IkruResourceExpert* expert = expert_.detach();
    return expert != nullptr ? expert->Release() : 0;
}

}  // namespace kru::launch
