#include "explorer/consolux/arguments.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <memory>

#include "kru_version.h"

namespace kru::consolux {

namespace {

struct CommandEntry {
    const char* name;
    Command command;
    const char* description;
};
const CommandEntry kCommands[] = {
    {"refresh", Command::Refresh,
     "Load the module, refresh the state folder's database and report what the refresh changed: per board its "
     "serial number, model, PCI id, interface name and where the name came from, with the module's debug lines "
     "under it; then the registry map, the host flag, pixoconf.ini, the interface files saved and the database "
     "objects removed and added."},
    {"show", Command::Show, "Print the database as a tree of interfaces and their channels."},
    {"reset", Command::Reset, "Seed the state folder afresh from the demo machine (or --from another)."},
    {"registry", Command::Registry,
     "Print the state folder's registry keys (the driver's key and the host flag key) as one registry-editor "
     "document, which reset --from and regedit import unchanged."},
    {"check", Command::Check,
     "Read the state folder without running anything and name every problem with its file and line: the board "
     "list, the registry hive, the database document and the interface files."},
};

struct OptionSpec {
    const char* name;
    const char* value;  // the value's name; null for a flag
    const char* help;
    std::vector<Command> commands;
};
const OptionSpec kOptions[] = {
    {"--state", "DIR",
     "the state folder: database.json, boards.ini, data/, windows/, registry.reg (default: state/ beside consolux, "
     "seeded from the demo machine on first use)",
     {Command::Refresh, Command::Show, Command::Reset, Command::Registry, Command::Check}},
    {"--module", "PATH", "the module to load (default: ktPIXOe.kre beside consolux)", {Command::Refresh}},
    {"--fail", "Interface::Method@n=hr",
     "make the host fail the n-th call (* every call) of that method with hr, a number or a name such as E_FAIL "
     "or E_OUTOFMEMORY; repeatable",
     {Command::Refresh}},
    {"--quiet", nullptr, "print only the result line", {Command::Refresh}},
    {"--dry-run", nullptr,
     "run the refresh on a copy of the state folder and report it; the state folder stays as it was",
     {Command::Refresh}},
    {"--json", nullptr, "print one JSON document instead of text (docs/json.md)", {Command::Refresh, Command::Show}},
    {"--from", "DIR", "seed from this machine folder (boards.ini, data/, registry.reg, as demo/ holds them)",
     {Command::Reset}},
};

const char kExitCodes[] =
    "Exit status: 0 done, 1 the module reported a failure, 2 usage, 3 the module kept host references, "
    "4 a state folder, document or file that cannot be used.";

// What one level of the command line (consolux itself or one command)
// was given, option by option, in the order given.
struct Given {
    std::map<std::string, std::vector<std::string>> values;
    std::map<std::string, size_t> flags;
};

bool Takes(const OptionSpec& option, Command command) {
    return std::find(option.commands.begin(), option.commands.end(), command) != option.commands.end();
}

// Every option is known to consolux itself (hidden there, so that it may
// come before the command) and shown by each command that takes it.
void AddOptions(CLI::App& app, Given& given, const std::optional<Command>& command) {
    for (const OptionSpec& option : kOptions) {
        if (command && !Takes(option, *command)) continue;
        const std::string help = command ? option.help : "";
        CLI::Option* added = nullptr;
        if (option.value) {
            std::vector<std::string>& slot = given.values[option.name];
            added = app.add_option_function<std::string>(
                           option.name, [&slot](const std::string& value) { slot.push_back(value); }, help)
                        ->type_name(option.value)
                        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                        ->trigger_on_parse();
        } else {
            size_t& count = given.flags[option.name];
            added = app.add_flag_function(
                           option.name, [&count](std::int64_t times) { count += static_cast<size_t>(times); }, help)
                        ->disable_flag_override();
        }
        if (!command) added->group("");
    }
}

std::string ShortUsage(const CLI::App& app, const std::string& name) {
    CLI::Formatter formatter;
    formatter.label("Usage", "usage");
    return formatter.make_usage(&app, name) + "Run '" + name + " --help' for more.\n";
}

class Parser {
public:
    Parser() : app_(std::make_unique<CLI::App>("The stand-in host explorer's command line.", "consolux")) {
        app_->set_version_flag("--version", std::string("consolux ") + KRU_VERSION_STRING,
                               "print the version and exit");
        app_->require_subcommand(1);
        app_->footer(kExitCodes);
        app_->get_formatter()->label("Usage", "usage");
        AddOptions(*app_, top_, std::nullopt);
        for (const CommandEntry& entry : kCommands) {
            CLI::App* sub = app_->add_subcommand(entry.name, entry.description);
            sub->fallthrough();
            sub->footer(kExitCodes);
            AddOptions(*sub, commandGiven_[entry.name], entry.command);
        }
    }

    Arguments Parse(const std::vector<std::string>& args) {
        // "--" ends the options; no command takes anything else, so what
        // follows it is refused here (CLI11 would let a command's parent
        // read it as options).
        const auto end = std::find(args.begin(), args.end(), std::string("--"));
        std::vector<std::string> reversed(std::make_reverse_iterator(end), args.rend());  // CLI11 takes them last first
        try {
            for (const std::string& word : reversed) RefuseFlagValue(word);
            app_->parse(reversed);
            if (end != args.end() && end + 1 != args.end()) Refuse("unexpected argument " + *(end + 1) + " after --");
        } catch (const CLI::CallForHelp&) {
            Arguments help;
            help.text = app_->help();
            return help;
        } catch (const CLI::CallForVersion&) {
            Arguments version;
            version.command = Command::Version;
            version.text = std::string("consolux ") + KRU_VERSION_STRING + "\n";
            return version;
        } catch (const CLI::RequiredError& error) {
            if (app_->get_subcommands().empty()) {
                for (auto word = args.begin(); word != end; ++word) {
                    if (!word->empty() && (*word)[0] != '-') throw UsageError("unknown command " + *word, Usage());
                }
                throw UsageError("no command given", Usage());
            }
            throw UsageError(error.what(), Usage());
        } catch (const CLI::ParseError& error) {
            throw UsageError(error.what(), Usage());
        }
        const CLI::App* sub = app_->get_subcommands().front();
        Arguments parsed;
        for (const CommandEntry& entry : kCommands) {
            if (sub->get_name() == entry.name) parsed.command = entry.command;
        }
        const Given& given = commandGiven_[sub->get_name()];
        for (const OptionSpec& option : kOptions) {
            const bool takes = Takes(option, parsed.command);
            if (option.value) {
                std::vector<std::string> values = top_.values[option.name];
                if (takes) {
                    const std::vector<std::string>& own = given.values.at(option.name);
                    values.insert(values.end(), own.begin(), own.end());
                }
                if (!values.empty() && !takes) Refuse(sub->get_name() + " takes no " + option.name);
                Apply(parsed, option.name, values);
            } else {
                size_t count = top_.flags[option.name];
                if (takes) count += given.flags.at(option.name);
                if (count != 0 && !takes) Refuse(sub->get_name() + " takes no " + option.name);
                const std::string name = option.name;
                if (name == "--json") parsed.json = count != 0;
                if (name == "--quiet") parsed.quiet = count != 0;
                if (name == "--dry-run") parsed.dryRun = count != 0;
            }
        }
        if (parsed.json && parsed.quiet) Refuse("--json and --quiet do not go together");
        return parsed;
    }

private:
    void RefuseFlagValue(const std::string& word) {
        for (const OptionSpec& option : kOptions) {
            if (!option.value && word.rfind(std::string(option.name) + "=", 0) == 0) {
                Refuse(std::string(option.name) + " takes no value");
            }
        }
    }

    [[noreturn]] void Refuse(const std::string& message) { throw UsageError(message, Usage()); }

    // The short usage of the command given, or of consolux.
    std::string Usage() const {
        const std::vector<CLI::App*> subs = app_->get_subcommands();
        if (subs.empty()) return ShortUsage(*app_, "consolux");
        return ShortUsage(*subs.front(), "consolux " + subs.front()->get_name());
    }

    void Apply(Arguments& parsed, const std::string& name, const std::vector<std::string>& values) {
        if (name == "--fail") {
            for (const std::string& value : values) {
                try {
                    parsed.faults.push_back(kru::host::ParseFault(value));
                } catch (const std::invalid_argument& error) {
                    Refuse("--fail " + value + ": " + error.what());
                }
            }
            return;
        }
        if (values.empty()) return;
        if (values.size() > 1) Refuse(name + " given twice");
        if (values.front().empty()) Refuse(name + " needs a non-empty value");
        if (name == "--state") parsed.state = values.front();
        if (name == "--module") parsed.module = values.front();
        if (name == "--from") parsed.from = values.front();
    }

    std::unique_ptr<CLI::App> app_;
    Given top_;
    std::map<std::string, Given> commandGiven_;
};

}  // namespace

Arguments ParseArguments(const std::vector<std::string>& args) { return Parser().Parse(args); }

std::string UsageText() {
    Parser parser;
    return parser.Parse({"--help"}).text;
}

}  // namespace kru::consolux
