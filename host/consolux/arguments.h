// The consolux command line: one command and its options, in any order.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/database.h"

namespace consolux {

enum class Command { Help, Refresh, Show, Reset, Registry };

struct Arguments {
    Command command = Command::Help;
    std::optional<std::string> state;   // --state DIR
    std::optional<std::string> module;  // --module PATH (refresh)
    std::optional<std::string> from;    // --from DIR (reset): another machine than the demo
    std::vector<kruhost::Fault> faults; // --fail ... (refresh), in the order given
    bool json = false;                  // --json (show)
};

// A command line consolux cannot run; the message names what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// args excludes the program name. "--name value" and "--name=value" are
// both taken. Throws UsageError for no or an unknown command, an unknown
// option, an option the command does not take, a missing value, a second
// --state, --module or --from, and a --fail text the host cannot parse.
Arguments ParseArguments(const std::vector<std::string>& args);

// The usage text, ending with a line end.
std::string UsageText();

}  // namespace consolux
