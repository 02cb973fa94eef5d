// The module as the host explorer drives it, for timing: loaded by path,
// one expert made through the export and handed an in-memory stand-in
// database (no call record), refreshed with kind 1 as often as asked.
//
// The constructor throws std::runtime_error when the module cannot be
// loaded, lacks the export or makes no expert. The expert is released
// before the database and the module go.
#pragma once

#include <memory>
#include <string>

#include "explorer/database/database.h"
#include "explorer/launch/module_host.h"

namespace kru::bench {

class BenchHost {
public:
    explicit BenchHost(const std::string& modulePath);
    ~BenchHost();
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;

    HRESULT Refresh();
    kru::host::Database& database() { return *database_; }

    // ktPIXOe.kre of the build this program belongs to.
    static std::string BuiltModule();

private:
    std::unique_ptr<kru::host::Database> database_;
    kru::launch::ModuleHost host_;  // declared last: the expert goes before the database
};

// Objects of a type now in the database.
size_t CountObjects(const kru::host::Database& database, REFGUID type);

// The registry calls of the module since the last ResetRegistryCalls, as the
// native registry counts them (opens, creates, queries, sets, enumerations
// and deletes), with one close for every key opened or created: on a bench
// machine every open and create succeeds.
void ResetRegistryCalls();
unsigned long RegistryCalls();

}  // namespace kru::bench
