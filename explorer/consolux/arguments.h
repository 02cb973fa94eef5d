// The consolux command line: one command and its options. --state may come
// before or after the command, as may every other option (it is still
// checked against the command).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "explorer/consolux/report_form.h"
#include "explorer/database/database.h"

namespace kru::consolux {

enum class Command { Help, Version, Refresh, Show, Reset, Registry, Check };

struct Arguments {
    Command command = Command::Help;
    std::string text;                      // Help: what to print
    std::optional<std::string> state;      // --state DIR
    std::optional<std::string> module;     // --module PATH (refresh; --version: the module it reads)
    std::optional<std::string> from;       // --from DIR (reset): another machine than the demo
    std::vector<kru::host::Fault> faults;  // --fail ... (refresh), in the order given
    ReportForm form = ReportForm::kText;   // --json, --quiet or --brief
    bool dryRun = false;                   // --dry-run (refresh): on a copy of the state folder
    std::optional<uint32_t> serial;        // --serial N (refresh, show): that board alone
};

// The exit codes of consolux.
enum ExitCode : int {
    kExitDone = 0,
    kExitModuleFailed = 1,    // the module reported a failure
    kExitProblemsFound = 1,   // check: the state folder has problems
    kExitUsage = 2,           // a command line consolux cannot run
    kExitKeptReferences = 3,  // the module kept host references
    kExitUnusable = 4,        // a state folder, document or file that cannot be used
};

// A command line consolux cannot run: what() names what is wrong, usage()
// is the short usage of the command it was for (or of consolux).
class UsageError : public std::runtime_error {
public:
    UsageError(const std::string& message, std::string usage) : std::runtime_error(message), usage_(std::move(usage)) {}
    const std::string& usage() const { return usage_; }

private:
    std::string usage_;
};

// args excludes the program name. "--name value" and "--name=value" are
// both taken, "--" ends the options. --help (-h) anywhere gives Help with
// the help of the command it follows, as do "help" and "help COMMAND"
// ("help --all": consolux's help and every command's, the text the man page
// is made from); --version gives Version (with --module, of that module).
// Throws UsageError for no or an unknown command or option (naming it, with
// the near miss it may be of), an option the command does not take, a
// missing or empty value, a second --state, --module, --from or --serial, a
// --serial that is no number, and a --fail text the host cannot parse.
Arguments ParseArguments(const std::vector<std::string>& args);

// The help of consolux as a whole, ending with a line end.
std::string UsageText();

}  // namespace kru::consolux
