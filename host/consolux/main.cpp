// consolux: the stand-in host explorer's command line. It runs a refresh of
// the module on a machine kept in a state folder and shows what the refresh
// entered.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "host/consolux/arguments.h"
#include "host/consolux/object_tree.h"
#include "host/consolux/output.h"
#include "host/consolux/refresh_command.h"
#include "host/consolux/state_folder.h"
#include "platform/program_folder.h"
#include "platform/paths.h"
#include "platform/scratch_registry.h"

namespace {

using consolux::Arguments;
using consolux::Command;
using consolux::StateFolder;

const char kDriverKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT";
const char kHostFlagKey[] = "HKEY_CURRENT_USER\\Software\\Harnwick\\Consolux\\UserInterface";

void Print(const std::string& text) { consolux::WriteOutput(text); }

// The state folder named by --state, or the default one, seeded from the
// demo machine the first time it is used.
StateFolder ResolveState(const Arguments& arguments) {
    if (arguments.state) return StateFolder(*arguments.state);
    StateFolder state(consolux::DefaultStateFolder());
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(state.folder()), error)) {
        consolux::SeedState(state, consolux::DemoFolder());
        std::fprintf(stderr, "consolux: seeded %s from %s\n", state.folder().c_str(), consolux::DemoFolder().c_str());
    }
    return state;
}

int Run(const Arguments& arguments) {
    if (arguments.command == Command::Reset) {
        const StateFolder state(arguments.state ? *arguments.state : consolux::DefaultStateFolder());
        const std::string machine = arguments.from ? *arguments.from : consolux::DemoFolder();
        consolux::SeedState(state, machine);
        Print("seeded " + state.folder() + " from " + machine + "\n");
        return 0;
    }
    const StateFolder state = ResolveState(arguments);
    state.Check();
    switch (arguments.command) {
        case Command::Refresh: {
            state.Activate();
            consolux::RefreshRequest request;
            request.module = arguments.module ? *arguments.module
                                              : KruProgramFolder() + KruPathSeparator() + "ktPIXOe.kre";
            request.database = state.Database();
            request.faults = arguments.faults;
            return consolux::RunRefresh(request);
        }
        case Command::Show: {
            const auto database = kruhost::Database::Open(state.Database());
            const consolux::ObjectTree tree = consolux::BuildObjectTree(database->objects());
            Print(arguments.json ? consolux::FormatObjectTreeJson(tree) : consolux::FormatObjectTree(tree));
            return 0;
        }
        case Command::Registry:
            state.Activate();
            Print(KruExportRegistry(kDriverKey));
            Print(KruExportRegistry(kHostFlagKey));
            return 0;
        default:
            return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    try {
        arguments = consolux::ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const consolux::UsageError& error) {
        std::fprintf(stderr, "consolux: %s\n%s", error.what(), consolux::UsageText().c_str());
        return 2;
    }
    if (arguments.command == Command::Help) {
        Print(consolux::UsageText());
        return 0;
    }
    try {
        const int code = Run(arguments);
        consolux::CheckOutput();
        return code;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "consolux: %s\n", error.what());
        return 1;
    }
}
