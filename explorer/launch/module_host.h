// ModuleHost: the module as the host explorer drives it. It loads the
// module by path, finds its export, creates one expert through it (held in a
// KruPtr), lends the expert a database, refreshes with kind 1 and releases
// the expert before the module is unloaded.
//
// Every program that hosts the module goes through this class: consolux's
// refresh command, the benchmark host, the reliability machine and the tests
// of the pass through the built module.
#pragma once

#include <string>

#include "expert/resource_expert_interface.h"
#include "explorer/launch/module_loader.h"
#include "hostdb/kru_ptr.h"

namespace kru::launch {

class ModuleHost {
public:
    // Loads the module and finds its export. Throws std::runtime_error,
    // naming the path and the reason, when either fails.
    explicit ModuleHost(const std::string& modulePath);
    ~ModuleHost();
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    // Creates the expert through the export; the result of the export, or
    // E_POINTER when it succeeded without handing back an expert. Any
    // expert made before is released first.
    HRESULT CreateExpert();
    bool hasExpert() const { return static_cast<bool>(expert_); }

    // Lends the expert the database (or takes it back, with null); the
    // expert takes no reference on it. E_UNEXPECTED without an expert.
    HRESULT SetConfiguration(IkruConfiguration* database);
    // Refresh with kind 1; E_UNEXPECTED without an expert.
    HRESULT Refresh();

    // Releases the expert; the count the expert reported (0 once it is
    // gone), or 0 when there was none.
    ULONG ReleaseExpert();

private:
    LoadedModule module_;
    KruCreateResourceExpertFn create_ = nullptr;
    KruPtr<IkruResourceExpert> expert_;  // released before module_ unloads
};

}  // namespace kru::launch
