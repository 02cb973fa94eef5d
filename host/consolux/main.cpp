// consolux: the stand-in host explorer's command line. It runs a refresh of
// the module on a machine kept in a state folder and shows what the refresh
// entered.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/consolux/arguments.h"
#include "host/consolux/machine_view.h"
#include "host/consolux/object_tree.h"
#include "host/consolux/print.h"
#include "host/consolux/refresh_command.h"
#include "host/consolux/state_check.h"
#include "host/consolux/state_folder.h"
#include "host/launch/program_folder.h"
#include "platform/paths.h"
#include "host/launch/temporary_folder.h"

namespace {

using consolux::Arguments;
using consolux::Command;
using consolux::Print;
using consolux::StateFolder;

// The state folder named by --state, or the default one, seeded from the
// demo machine the first time it is used.
StateFolder ResolveState(const Arguments& arguments) {
    // A folder named by the user is not seeded here, so a mistyped path fails in Run's check
    // instead of quietly becoming a new machine.
    if (arguments.state) return StateFolder(*arguments.state);
    StateFolder state(consolux::DefaultStateFolder());
    std::error_code error;
    // Only existence counts: a default folder that is there but empty is not seeded again.
    if (!std::filesystem::exists(std::filesystem::path(state.folder()), error)) {
        consolux::SeedState(state, consolux::DemoFolder());
        // Goes to stderr so that stdout carries just the command's own output, such as a JSON
        // document.
        std::fprintf(stderr, "consolux: seeded %s from %s\n", state.folder().c_str(), consolux::DemoFolder().c_str());
    }
    return state;
}

// Runs on the state itself or, for a dry run, on a scratch copy. Both ways activate the folder
// before loading the machine, and load it before the module runs.
int Refresh(const Arguments& arguments, const StateFolder& state) {
    consolux::RefreshRequest request;
    request.module = arguments.module ? *arguments.module : KruProgramFolder() + KruPathSeparator() + "ktPIXOe.kre";
    request.faults = arguments.faults;
    // JSON wins when both JSON and quiet are asked for.
    request.form = arguments.json    ? consolux::ReportForm::kJson
                   : arguments.quiet ? consolux::ReportForm::kQuiet
                                     : consolux::ReportForm::kText;
    request.dryRun = arguments.dryRun;
    // A refresh that was killed could not remove its scratch folder.
    TemporaryFolder::ClearStale();
    if (!arguments.dryRun) {
        state.ClearLeftovers();
        state.Activate();
        state.LoadMachine();
        const int code = consolux::RunRefresh(state, request);
        // Runs whatever exit code the refresh returned, so changes made by a failed refresh are
        // kept too. An exception from RunRefresh skips it.
        state.SaveMachine();
        return code;
    }
    // The same refresh on a copy, which goes with the scratch folder.
    const TemporaryFolder scratch;
    // The folder does not exist yet; the recursive copy below creates it.
    const StateFolder copy(scratch.File("state"));
    std::error_code error;
    std::filesystem::copy(std::filesystem::path(state.folder()), std::filesystem::path(copy.folder()),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    if (error) throw std::runtime_error("cannot copy " + state.folder() + " for a dry run: " + error.message());
    // From here the environment names the copy's files instead of the state's. No SaveMachine
    // follows on this path, so the copy's machine is not carried back to the state folder.
    copy.Activate();
    copy.LoadMachine();
    return consolux::RunRefresh(copy, request);
}

// Prints one line for each problem and then a count, "check: 1 problem" or "check: 2 problems".
// The exit code tells a script the same without reading the text.
int Check(const StateFolder& state) {
    const std::vector<consolux::Problem> problems = consolux::CheckState(state);
    std::string text;
    for (const consolux::Problem& problem : problems) text += consolux::FormatProblem(problem) + "\n";
    text += problems.empty() ? std::string("check: no problems\n")
                             : "check: " + std::to_string(problems.size()) + " problem" + (problems.size() == 1 ? "" : "s") + "\n";
    Print(text);
    return problems.empty() ? consolux::kExitDone : consolux::kExitUnusable;
}

int Run(const Arguments& arguments) {
    // Handled before ResolveState, which would first seed a missing default folder from the demo,
    // and before the state check, which would refuse a folder that reset is about to create.
    if (arguments.command == Command::Reset) {
        const StateFolder state(arguments.state ? *arguments.state : consolux::DefaultStateFolder());
        const std::string machine = arguments.from ? *arguments.from : consolux::DemoFolder();
        consolux::SeedState(state, machine);
        Print("seeded " + state.folder() + " from " + machine + "\n");
        return consolux::kExitDone;
    }
    const StateFolder state = ResolveState(arguments);
    // Stops a missing or unreadable folder before any command sets the environment or opens the
    // database.
    state.Check();
    switch (arguments.command) {
        case Command::Refresh:
            return Refresh(arguments, state);
        case Command::Show: {
            const auto database = kruhost::Database::Open(state.Database());
            const consolux::ObjectTree tree = consolux::BuildObjectTree(database->objects());
            Print(arguments.json ? consolux::FormatObjectTreeJson(tree) : consolux::FormatObjectTree(tree));
            return consolux::kExitDone;
        }
        case Command::Registry:
            // The state has to be active and loaded first, or the printed keys could belong to
            // whatever machine was there before. Nothing is saved afterwards, as printing changes
            // no keys.
            state.Activate();
            state.LoadMachine();
            Print(consolux::RegistryDocument({consolux::kDriverKey, consolux::kHostFlagKey}));
            return consolux::kExitDone;
        case Command::Check:
            return Check(state);
        default:
            return consolux::kExitDone;
    }
}

}  // namespace

// Parsing and running have separate handlers: a bad command line also prints the usage text and
// returns kExitUsage, while a failure during the run prints only its message and returns
// kExitUnusable.
int main(int argc, char** argv) {
    Arguments arguments;
    try {
        arguments = consolux::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const consolux::UsageError& error) {
        std::fprintf(stderr, "consolux: %s\n%s", error.what(), error.usage().c_str());
        return consolux::kExitUsage;
    }
    // Answered before Run, which would otherwise seed or check a state folder just to print a
    // text.
    if (arguments.command == Command::Help || arguments.command == Command::Version) {
        Print(arguments.text);
        return consolux::kExitDone;
    }
    try {
        return Run(arguments);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "consolux: %s\n", error.what());
        return consolux::kExitUnusable;
    }
}
