// consolux: the stand-in host explorer's command line. It runs a refresh of
// the module on a machine kept in a state folder and shows what the refresh
// entered.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "explorer/consolux/arguments.h"
#include "explorer/consolux/machine_view.h"
#include "explorer/consolux/module_version.h"
#include "explorer/consolux/object_tree.h"
#include "explorer/consolux/print.h"
#include "explorer/consolux/refresh_command.h"
#include "explorer/consolux/registry_json.h"
#include "explorer/consolux/state_access.h"
#include "explorer/consolux/state_check.h"
#include "explorer/consolux/state_folder.h"
#include "explorer/launch/program_folder.h"
#include "explorer/launch/system_registry_lock.h"
#include "platform/paths.h"
#include "explorer/launch/temporary_folder.h"

namespace {

using kru::consolux::Arguments;
using kru::consolux::Command;
using kru::consolux::Print;
using kru::consolux::ReportForm;
using kru::consolux::StateFolder;

// What a command says, once on stderr, before it waits for another.
kru::launch::FileLock::WaitNote WaitingFor(const std::string& what) {
    return [what] { std::fprintf(stderr, "consolux: waiting for %s\n", what.c_str()); };
}

// Holds the state folder's lock until the process ends, which gives it up:
// what the registry does as the process ends (writing back its hive) is
// still part of the command. Kept where a leak checker sees it.
void HoldUntilExit(std::unique_ptr<kru::launch::FileLock> lock) {
    static std::vector<std::unique_ptr<kru::launch::FileLock>>* held =
        new std::vector<std::unique_ptr<kru::launch::FileLock>>();
    held->push_back(std::move(lock));
}

// The state folder named by --state, or the default one, seeded from the
// demo machine the first time it is used (under the folder's lock, as reset
// seeds).
StateFolder ResolveState(const Arguments& arguments) {
    if (arguments.state) return StateFolder(*arguments.state);
    StateFolder state(kru::consolux::DefaultStateFolder());
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(state.Marker()), error)) {
        const auto lock = kru::consolux::LockState(state, kru::consolux::StateAccess::kExclusive,
                                                   WaitingFor("another consolux command on " + state.folder()));
        if (state.Examine() != StateFolder::Kind::kEmpty) return state;
        kru::consolux::SeedState(state, kru::consolux::DemoFolder());
        std::fprintf(stderr, "consolux: seeded %s from %s\n", state.folder().c_str(),
                     kru::consolux::DemoFolder().c_str());
    }
    return state;
}

std::string ModulePath(const Arguments& arguments) {
    return arguments.module ? *arguments.module
                            : kru::launch::ProgramFolder() + kru::platform::PathSeparator() + "ktPIXOe.kre";
}

int Refresh(const Arguments& arguments, const StateFolder& state) {
    kru::consolux::RefreshRequest request;
    request.module = ModulePath(arguments);
    request.faults = arguments.faults;
    request.form = arguments.form;
    request.dryRun = arguments.dryRun;
    request.serial = arguments.serial;
    // A refresh that was killed could not remove its scratch folder.
    kru::launch::TemporaryFolder::ClearStale();
    // A registry that cannot be read whole stops the command before the
    // module could act on a part of it.
    kru::consolux::RequireUsableRegistry(state);
    if (!arguments.dryRun) {
        state.ClearLeftovers();
        state.Activate();
        state.LoadMachine();
        const int code = kru::consolux::RunRefresh(state, request);
        state.SaveMachine();
        return code;
    }
    // The same refresh on a copy, which goes with the scratch folder.
    const kru::launch::TemporaryFolder scratch;
    const StateFolder copy(scratch.File("state"));
    kru::consolux::CopyStateForDryRun(state, copy);
    copy.Activate();
    copy.LoadMachine();
    return kru::consolux::RunRefresh(copy, request);
}

// 0 no problem, 1 problems found; a folder or file that cannot be read
// throws (exit 4).
int Check(const Arguments& arguments, const StateFolder& state) {
    const std::vector<kru::consolux::Problem> problems = kru::consolux::CheckState(state);
    Print(arguments.form == ReportForm::kJson ? kru::consolux::FormatCheckJson(problems)
                                              : kru::consolux::FormatCheck(problems));
    return problems.empty() ? kru::consolux::kExitDone : kru::consolux::kExitProblemsFound;
}

int Show(const Arguments& arguments, const StateFolder& state) {
    const auto database = kru::host::Database::Open(state.Database());
    kru::consolux::ObjectTree tree = kru::consolux::BuildObjectTree(database->objects());
    if (arguments.serial) kru::consolux::LimitTreeToSerial(tree, *arguments.serial);
    Print(arguments.form == ReportForm::kJson ? kru::consolux::FormatObjectTreeJson(tree)
                                              : kru::consolux::FormatObjectTree(tree));
    return kru::consolux::kExitDone;
}

int Run(const Arguments& arguments) {
    // Where the registry is the system's (a Wine prefix), one consolux at a
    // time loads a state folder into it: taken before anything is changed
    // there (keys, pixoconf.ini). show and check touch neither. Then the
    // state folder's lock: reset alone, the others shared.
    std::optional<kru::launch::SystemRegistryLock> systemRegistry;
    if (arguments.command != Command::Show && arguments.command != Command::Check) {
        systemRegistry.emplace(WaitingFor("another consolux using this registry (Wine prefix)"));
    }
    if (arguments.command == Command::Reset) {
        const StateFolder state(arguments.state ? *arguments.state : kru::consolux::DefaultStateFolder());
        const std::string machine = arguments.from ? *arguments.from : kru::consolux::DemoFolder();
        HoldUntilExit(kru::consolux::LockState(state, kru::consolux::StateAccess::kExclusive,
                                               WaitingFor("the other consolux commands on " + state.folder())));
        kru::consolux::SeedState(state, machine);
        Print("seeded " + state.folder() + " from " + machine + "\n");
        return kru::consolux::kExitDone;
    }
    const StateFolder state = ResolveState(arguments);
    HoldUntilExit(kru::consolux::LockState(state, kru::consolux::StateAccess::kShared,
                                           WaitingFor("consolux reset of " + state.folder())));
    switch (arguments.command) {
    case Command::Refresh: return Refresh(arguments, state);
    case Command::Show: return Show(arguments, state);
    case Command::Registry: {
        kru::consolux::RequireUsableRegistry(state);
        state.Activate();
        state.LoadMachine();
        const std::string document =
            kru::consolux::RegistryDocument({kru::consolux::kDriverKey, kru::consolux::kHostFlagKey});
        Print(arguments.form == ReportForm::kJson ? kru::consolux::FormatRegistryJson(document) : document);
        return kru::consolux::kExitDone;
    }
    case Command::Check: return Check(arguments, state);
    default: return kru::consolux::kExitDone;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    try {
        arguments = kru::consolux::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const kru::consolux::UsageError& error) {
        std::fprintf(stderr, "consolux: %s\n%s", error.what(), error.usage().c_str());
        return kru::consolux::kExitUsage;
    }
    try {
        if (arguments.command == Command::Help) {
            Print(arguments.text);
            return kru::consolux::kExitDone;
        }
        if (arguments.command == Command::Version) {
            Print(kru::consolux::VersionText(ModulePath(arguments)));
            return kru::consolux::kExitDone;
        }
        return Run(arguments);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "consolux: %s\n", error.what());
        return kru::consolux::kExitUnusable;
    }
}
