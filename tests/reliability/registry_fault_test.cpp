// Every registry call of a refresh failing once (native: the registry's
// KRU_REGISTRY_FAIL knob), through the built module.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "explorer/launch/scoped_env.h"
#include "platform/winapi.h"
#include "sweep_machine.h"

using kru::test::RefreshOutcome;
using kru::test::EnteredSerials;
using kru::test::SweepMachine;

namespace {

const char* const kCalls[] = {"RegOpenKeyExA",  "RegCreateKeyExA", "RegQueryValueExA", "RegSetValueExA",
                              "RegEnumValueA",  "RegEnumKeyExA",   "RegDeleteValueA",  "RegDeleteKeyA"};

// The driver's own settings in the configuration key, which no pass may
// lose whatever fails.
const char* const kKeptLines[] = {"\"DiagDlg\"=dword:00000001", "\"RefreshMode\"=\"2\"", "\"CurrentVersion\"=\"2.1\""};

class RegistryFaults : public SweepMachine {
protected:
    RefreshOutcome RefreshFailing(kru::host::Database& database, const std::string& fault) {
        kru::launch::ScopedEnv failing("KRU_REGISTRY_FAIL", fault);
        KruRegistryResetCallCounts();
        return host.Refresh(database);
    }
};

// A failing registry call never reaches the host as a failure: the map
// operations report it in their own results and the pass goes on. What a
// failure costs is at most a board's name for one pass; the driver's
// settings stay, and the next pass enters every board again.
TEST_F(RegistryFaults, EveryRegistryCallFailingOnce) {
    std::vector<std::pair<std::string, DWORD>> counts;
    {
        auto database = StartRun();
        const RefreshOutcome unfailing = RefreshFailing(*database, "");
        ASSERT_EQ(unfailing.result, S_OK);
        for (const char* call : kCalls) counts.emplace_back(call, KruRegistryCallCount(call));
    }
    size_t tried = 0;
    size_t total = 0;
    for (const auto& count : counts) {
        total += count.second;
        for (DWORD nth = 1; nth <= count.second; ++nth) {
            for (long code : {ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY}) {
                const std::string fault = count.first + "@" + std::to_string(nth) + "=" + std::to_string(code);
                SCOPED_TRACE(fault);
                auto database = StartRun();
                const RefreshOutcome outcome = RefreshFailing(*database, fault);
                EXPECT_EQ(outcome.result, S_OK);
                ExpectPassLines(outcome, false, false);
                const std::string registry = machine->Registry();
                for (const char* kept : kKeptLines) EXPECT_NE(registry.find(kept), std::string::npos) << kept;
                ExpectRecoveryEntersEveryBoard(*database);
                // Every installed board holds a name in the map again.
                const std::string after = machine->Registry();
                for (const char* entry : {"\"sn 100\"=", "\"sn 200\"=", "\"sn 300\"=", "\"sn 400\"="}) {
                    EXPECT_NE(after.find(entry), std::string::npos) << entry << "\n" << after;
                }
                ++tried;
                if (HasFatalFailure()) return;
            }
        }
    }
    // The map read once, pruned and written through one opening of its key.
    EXPECT_GT(total, 8u);

    // No key opening at all: nothing of the registry changes, and the pass
    // still enters every board under names of its own.
    {
        SCOPED_TRACE("every RegOpenKeyExA and RegCreateKeyExA failing");
        auto database = StartRun();
        const std::string before = machine->Registry();
        const RefreshOutcome outcome = RefreshFailing(*database, "RegOpenKeyExA@*=5,RegCreateKeyExA@*=5");
        EXPECT_EQ(outcome.result, S_OK);
        EXPECT_EQ(machine->Registry(), before);
        EXPECT_EQ(EnteredSerials(*database).size(), Boards().size());
    }
    std::printf("registry fault sweep: %zu calls per refresh, %zu faulted refreshes\n", total, tried);
}

}  // namespace
