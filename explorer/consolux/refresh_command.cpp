#include "explorer/consolux/refresh_command.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "drivers/pixo/board_list.h"
#include "expert/resource_expert_interface.h"
#include "explorer/consolux/arguments.h"
#include "explorer/consolux/machine_view.h"
#include "explorer/consolux/print.h"
#include "explorer/consolux/refresh_report.h"
#include "explorer/consolux/result_text.h"
#include "explorer/consolux/state_check.h"
#include "explorer/launch/debug_monitor.h"
#include "explorer/launch/module_host.h"
#include "explorer/launch/whole_file.h"
#include "platform/native_hive.h"

namespace kru::consolux {

namespace {

// A refresh with no board list, or one that does not parse, runs as on a
// machine without boards: say so, since the module does not.
void WarnOnBoardList(const StateFolder& state) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(state.Boards()), error)) {
        std::fprintf(stderr, "consolux: warning: no board list %s: the refresh sees no boards\n",
                     state.Boards().c_str());
        return;
    }
    const std::string text = kru::launch::ReadWholeFile(state.Boards());
    drivers::IniDocument document;
    drivers::BoardList list;
    if (drivers::ParseIniText(text, document).ok() && drivers::ParseBoardList(document, list)) return;
    const std::vector<Problem> problems = CheckBoardList(text);
    std::fprintf(stderr, "consolux: warning: the board list does not parse (%s): the refresh sees no boards\n",
                 problems.empty() ? "boards.ini" : FormatProblem(problems.front()).c_str());
}

// The boards the board list says are installed (its count), as the
// module's count query would report them; nothing when it cannot tell.
std::optional<uint32_t> InstalledBoards(const StateFolder& state) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(state.Boards()), error)) return std::nullopt;
    drivers::IniDocument document;
    drivers::BoardList list;
    if (!drivers::ParseIniText(kru::launch::ReadWholeFile(state.Boards()), document).ok() ||
        !drivers::ParseBoardList(document, list) || list.failCount) {
        return std::nullopt;
    }
    return list.count;
}

}  // namespace

int RunRefresh(const StateFolder& state, const RefreshRequest& request) {
    std::error_code error;
    const char last = request.module.empty() ? '\0' : request.module.back();
    if (last == '/' || last == '\\' || std::filesystem::is_directory(std::filesystem::path(request.module), error)) {
        throw std::runtime_error("module " + request.module + " names a folder: give the module's file");
    }
    if (!std::filesystem::is_regular_file(std::filesystem::path(request.module), error)) {
        throw std::runtime_error("module " + request.module + " not found");
    }
    // Opened before the module runs, so a document that does not parse stops
    // here with the file untouched.
    std::unique_ptr<kru::host::Database> database = kru::host::Database::Open(state.Database());
    for (const kru::host::Fault& fault : request.faults) database->AddFault(fault);
    // A registry the native registry cannot use (a line that does not parse,
    // a damaged log, a refused knob) stops here too: the module would take
    // its failing calls for an empty map and rename boards.
    const std::vector<Problem> registry = CheckRegistryFiles(state.Hive());
    if (!registry.empty()) throw std::runtime_error(FormatProblem(registry.front()));
    if (const std::optional<std::string> knob = kru::hivelog::RegistryKnobProblem()) throw std::runtime_error(*knob);
    WarnOnBoardList(state);
    const std::optional<uint32_t> installed = InstalledBoards(state);
    const MachineView before = ReadMachine(state, database->objects());

    // A bare file name would send dlopen to the library search path: load by
    // full path (on Windows the loader then puts it in the form with
    // backslashes that the search beside the module needs).
    const std::string full = std::filesystem::absolute(std::filesystem::path(request.module), error).string();
    kru::launch::ModuleHost host(error ? request.module : full);

    HRESULT result = S_OK;
    std::vector<std::string> lines;
    std::string debugFailure;  // why the debug lines could not all be read
    {
        // The run's debug log is a temporary file of the state folder, so a
        // killed refresh leaves nothing elsewhere.
        kru::launch::DebugMonitor monitor([](const std::string&) {}, state.folder());
        result = host.CreateExpert();
        if (SUCCEEDED(result)) {
            host.SetConfiguration(database->configuration());
            result = host.Refresh();
            host.ReleaseExpert();
        } else {
            std::fprintf(stderr, "consolux: %s returned %s\n", kCreateResourceExpertName, ResultText(result).c_str());
        }
        // A last piece without a line end is still taken.
        lines = monitor.Lines();
        debugFailure = monitor.Failure();
    }
    RefreshReport report = BuildRefreshReport(before, ReadMachine(state, database->objects()), lines, result);
    report.dryRun = request.dryRun;
    report.boardsInstalled = installed;
    if (request.serial) LimitToSerial(report, *request.serial);
    switch (request.form) {
    case ReportForm::kText: Print(FormatRefreshReport(report)); break;
    case ReportForm::kJson: Print(FormatRefreshReportJson(report)); break;
    case ReportForm::kQuiet: Print(ResultLine(report)); break;
    case ReportForm::kBrief: Print(FormatRefreshBrief(report)); break;
    }

    int exitCode = FAILED(result) ? kExitModuleFailed : kExitDone;
    // The module sees only a failed commit; say which file and why.
    if (!database->writeFailure().empty()) {
        std::fprintf(stderr, "consolux: %s\n", database->writeFailure().c_str());
        if (exitCode == kExitDone) exitCode = kExitUnusable;
    }
    // The report then lacks the module's later lines: say why.
    if (!debugFailure.empty()) {
        std::fprintf(stderr, "consolux: %s\n", debugFailure.c_str());
        if (exitCode == kExitDone) exitCode = kExitUnusable;
    }
    const long kept = database->outstandingReferences();
    if (kept != 0) {
        std::fprintf(stderr, "consolux: warning: the module kept %ld host reference%s\n", kept, kept == 1 ? "" : "s");
        exitCode = kExitKeptReferences;
    }
    return exitCode;
}

}  // namespace kru::consolux
