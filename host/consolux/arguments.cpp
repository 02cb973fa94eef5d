/*
 * Turns the argument list into one command with its options, in two passes. The first checks the
 * words and collects options as text, because the command that decides which of them are allowed
 * may come last. The second holds each option against that command with Takes and stores its
 * value. Every rejection leaves as a UsageError, so the caller gets a complete result or none.
 */
#include "host/consolux/arguments.h"

namespace consolux {

namespace {

struct CommandName {
    const char* name;
    Command command;
};
// Read in both directions: FindCommand goes from word to command, CommandWord back again for
// messages. A new command needs a row here, and a look at Takes for the options it accepts.
const CommandName kCommands[] = {
    {"refresh", Command::Refresh},
    {"show", Command::Show},
    {"reset", Command::Reset},
    {"registry", Command::Registry},
    {"help", Command::Help},
};

std::optional<Command> FindCommand(const std::string& word) {
    for (const CommandName& entry : kCommands) {
        if (word == entry.name) return entry.command;
    }
    return std::nullopt;
}

// Options are checked against the command once it is known, since they may
// come before it.
struct PendingOption {
    std::string name;
    std::string value;
};

// The filled slot itself marks the option as seen, so a repeat is refused even with the same
// value. An empty value can arrive from "--state=" or from an empty argument.
void SetOnce(std::optional<std::string>& slot, const PendingOption& option) {
    if (slot) throw UsageError(option.name + " given twice");
    if (option.value.empty()) throw UsageError(option.name + " needs a non-empty value");
    slot = option.value;
}

// An option missing from this list is refused for every command: "show --from x" ends as "show
// takes no --from".
bool Takes(Command command, const std::string& option) {
    if (option == "--state") return command != Command::Help;
    if (option == "--module" || option == "--fail") return command == Command::Refresh;
    if (option == "--json") return command == Command::Show;
    if (option == "--from") return command == Command::Reset;
    return false;
}

const char* CommandWord(Command command) {
    for (const CommandName& entry : kCommands) {
        if (entry.command == command) return entry.name;
    }
    return "?";
}

}  // namespace

Arguments ParseArguments(const std::vector<std::string>& args) {
    std::optional<Command> command;
    std::vector<PendingOption> options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "-h" || word == "--help") {
            options.push_back({"--help", std::string()});
            continue;
        }
        if (word.rfind("--", 0) == 0) {
            PendingOption option;
            const size_t equals = word.find('=');
            // Without '=' the position is npos and substr takes the whole word. Only the first '='
            // splits, so "--state=a=b" gives the name "--state" and the value "a=b".
            option.name = word.substr(0, equals);
            // True for unknown names as well, which is what lets the next test reject them.
            const bool hasValue = option.name != "--json";
            if (option.name != "--state" && option.name != "--module" && option.name != "--fail" &&
                option.name != "--from" && hasValue) {
                throw UsageError("unknown option " + option.name);
            }
            if (equals != std::string::npos) {
                if (!hasValue) throw UsageError(option.name + " takes no value");
                option.value = word.substr(equals + 1);
            } else if (hasValue) {
                if (i + 1 >= args.size()) throw UsageError(option.name + " needs a value");
                // The next word is taken whatever it looks like: "--state --json" makes "--json"
                // the folder. Advancing i keeps it from being parsed again.
                option.value = args[++i];
            }
            options.push_back(option);
            continue;
        }
        // A lone "-" is refused here too; an empty word passes on and fails as an unknown command.
        if (!word.empty() && word[0] == '-') throw UsageError("unknown option " + word);
        if (command) throw UsageError("unexpected argument " + word);
        command = FindCommand(word);
        if (!command) throw UsageError("unknown command " + word);
    }

    Arguments parsed;
    bool help = false;
    for (const PendingOption& option : options) help = help || option.name == "--help";
    // The command still has its default, Help. Errors of the first pass come earlier, so "--help
    // --bogus" throws instead of reaching this line.
    if (help) return parsed;  // Help, whatever else was given
    if (!command) throw UsageError("no command given");
    parsed.command = *command;

    for (const PendingOption& option : options) {
        if (!Takes(parsed.command, option.name)) {
            throw UsageError(std::string(CommandWord(parsed.command)) + " takes no " + option.name);
        }
        if (option.name == "--state") {
            SetOnce(parsed.state, option);
        } else if (option.name == "--module") {
            SetOnce(parsed.module, option);
        } else if (option.name == "--from") {
            SetOnce(parsed.from, option);
        } else if (option.name == "--json") {
            parsed.json = true;
        } else {
            // Only --fail is left at this point, since the first pass let no other name through.
            // It may repeat, so it skips SetOnce, and an empty value is left to ParseFault to
            // judge.
            try {
                parsed.faults.push_back(kruhost::ParseFault(option.value));
            } catch (const std::invalid_argument& error) {
                throw UsageError("--fail " + option.value + ": " + error.what());
            }
        }
    }
    return parsed;
}

std::string UsageText() {
    return "usage: consolux COMMAND [OPTIONS]  (options may come before or after the command)\n"
           "\n"
           "  refresh   load the module, refresh the database and print the module's debug lines\n"
           "            and the result\n"
           "            --module PATH                  the module (default: ktPIXOe.kre beside consolux)\n"
           "            --fail Interface::Method@n=hr  make the host fail that call (repeatable)\n"
           "  show      print the database as a tree of interfaces and their channels\n"
           "            --json                         the same as a JSON document\n"
           "  reset     seed the state folder again from the demo machine\n"
           "            --from DIR                     from this machine folder instead (boards.ini,\n"
           "                                           data/, registry.reg, as demo/ holds them)\n"
           "  registry  print the driver's registry key and the host flag key\n"
           "  help      print this text\n"
           "\n"
           "  --state DIR   the state folder: database.json, boards.ini, data/, windows/ and, natively,\n"
           "                registry.reg (default: state/ beside consolux, seeded on first use)\n";
}

}  // namespace consolux
