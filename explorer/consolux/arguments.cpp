#include "explorer/consolux/arguments.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <memory>

#include "explorer/consolux/suggest.h"

namespace kru::consolux {

namespace {

// One row makes one CLI11 subcommand and one word for suggestions. document only adds a sentence
// to the footer; whether --json is accepted is decided by its row in kOptions, so the two tables
// have to agree.
struct CommandEntry {
    const char* name;
    Command command;
    const char* description;
    const char* document;  // what --json prints; null when it takes no --json
};
const CommandEntry kCommands[] = {
    {"refresh", Command::Refresh,
     "Load the module, refresh the state folder's database and report what the refresh changed: per board its "
     "serial number, model, PCI id, interface name and where the name came from, with the module's debug lines "
     "under it; then the registry map, the host flag, pixoconf.ini, the interface files saved and the database "
     "objects removed and added. --brief gives one line a board and one line a kind of change.",
     "consolux-refresh version 2"},
    {"show", Command::Show, "Print the database as a tree of interfaces and their channels.",
     "consolux-database version 1"},
    {"reset", Command::Reset, "Seed the state folder afresh from the demo machine (or --from another).", nullptr},
    {"registry", Command::Registry,
     "Print the state folder's registry keys (the driver's key and the host flag key) as one registry-editor "
     "document, which reset --from and regedit import unchanged.",
     "consolux-registry version 1"},
    {"check", Command::Check,
     "Read the state folder without running anything and name every problem with its file and line: the board "
     "list, the registry hive, the database document and the interface files, each as file:line: message. Exit "
     "status 0 when it found no problem, 1 when it found some, 4 when the state folder could not be read.",
     "consolux-check version 1"},
};

// A serial number as a user gives it: 0x and up to 8 hexadecimal digits, or
// a decimal number of 32 bits.
std::optional<uint32_t> ParseSerial(const std::string& text) {
    // "0x" with nothing after it does not count as hexadecimal; it is then read as decimal and
    // refused for its 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    const char* allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos) return std::nullopt;
    // Leading zeros are dropped before the length is measured, so padding never makes a number too
    // long. For "000" nothing is found, min() turns npos into the size, and the empty rest stands
    // for 0.
    const std::string significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    // The length limit keeps std::stoull from throwing on overflow. Eight hexadecimal digits
    // always fit 32 bits, but ten decimal ones may not: 4294967296 passes here and is refused by
    // the comparison with 0xFFFFFFFF below.
    if (significant.size() > (hex ? 8u : 10u)) return std::nullopt;
    const unsigned long long value = significant.empty() ? 0 : std::stoull(significant, nullptr, hex ? 16 : 10);
    if (value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<uint32_t>(value);
}

// A command line being read: what it sets, and the report forms it asks
// for (at most one may be; see OneReportForm).
struct Reading {
    Arguments arguments;
    std::vector<ReportForm> forms;  // in the order of the option table
};

// An option's setter: called with each value of a value option in the order
// given, and once (with no value) for a flag that was given. It refuses a
// value by throwing std::invalid_argument, whose text names the option.
using Setter = void (*)(Reading& reading, const std::string& value);

// How often a value option may be given: once (then never empty), or any
// number of times (each value goes to the setter as it is).
enum class Repeat { kOnce, kRepeatable };

struct OptionSpec {
    const char* name;
    const char* value;  // the value's name; null for a flag
    const char* help;
    std::vector<Command> commands;
    Setter set;
    Repeat repeat = Repeat::kOnce;
};
const OptionSpec kOptions[] = {
    {"--state",
     "DIR",
     "the state folder: database.json, boards.ini, data/, windows/, registry.reg (default: state/ beside consolux, "
     "seeded from the demo machine on first use)",
     {Command::Refresh, Command::Show, Command::Reset, Command::Registry, Command::Check},
     [](Reading& reading, const std::string& value) { reading.arguments.state = value; }},
    {"--module",
     "PATH",
     "the module to load (default: ktPIXOe.kre beside consolux)",
     {Command::Refresh},
     [](Reading& reading, const std::string& value) { reading.arguments.module = value; }},
    {"--fail",
     "Interface::Method@n=hr",
     "make the host fail the n-th call (* every call) of that method with hr, a number or a name such as E_FAIL "
     "or E_OUTOFMEMORY; repeatable",
     {Command::Refresh},
     [](Reading& reading, const std::string& value) {
         try {
             reading.arguments.faults.push_back(kru::host::ParseFault(value));
         } catch (const std::invalid_argument& error) {
             throw std::invalid_argument("--fail " + value + ": " + error.what());
         }
     },
     Repeat::kRepeatable},
    {"--quiet",
     nullptr,
     "print only the result line (a dry run's says that it was one)",
     {Command::Refresh},
     [](Reading& reading, const std::string&) { reading.forms.push_back(ReportForm::kQuiet); }},
    {"--brief",
     nullptr,
     "print one line a board (serial number, model, interface name, where the name came from), then one line a "
     "kind of change",
     {Command::Refresh},
     [](Reading& reading, const std::string&) { reading.forms.push_back(ReportForm::kBrief); }},
    {"--serial",
     "N",
     "report only the board of that serial number, hexadecimal (0x00A1B2C3) or decimal (10597059)",
     {Command::Refresh, Command::Show},
     [](Reading& reading, const std::string& value) {
         reading.arguments.serial = ParseSerial(value);
         if (!reading.arguments.serial) {
             throw std::invalid_argument("--serial " + value + " is not a serial number (0x00A1B2C3 or 10597059)");
         }
     }},
    {"--dry-run",
     nullptr,
     "run the refresh on a copy of the state folder and report it; the state folder stays as it was",
     {Command::Refresh},
     [](Reading& reading, const std::string&) { reading.arguments.dryRun = true; }},
    {"--json",
     nullptr,
     "print one JSON document instead of text; its fields are described in the man page consolux(1), section "
     "JSON DOCUMENTS",
     {Command::Refresh, Command::Show, Command::Check, Command::Registry},
     [](Reading& reading, const std::string&) { reading.forms.push_back(ReportForm::kJson); }},
    {"--from",
     "DIR",
     "seed from this machine folder (boards.ini, data/, registry.reg, as demo/ holds them)",
     {Command::Reset},
     [](Reading& reading, const std::string& value) { reading.arguments.from = value; }},
};

// The one report form of the forms asked for (text when none was); throws
// std::invalid_argument naming two that were both asked for.
ReportForm OneReportForm(const std::vector<ReportForm>& forms) {
    const auto asked = [&forms](ReportForm form) { return std::find(forms.begin(), forms.end(), form) != forms.end(); };
    const bool json = asked(ReportForm::kJson), quiet = asked(ReportForm::kQuiet);
    if (json && quiet) throw std::invalid_argument("--json and --quiet do not go together");
    if (asked(ReportForm::kBrief)) {
        if (json || quiet) {
            throw std::invalid_argument(std::string("--brief and ") + (json ? "--json" : "--quiet") +
                                        " do not go together");
        }
        return ReportForm::kBrief;
    }
    return json ? ReportForm::kJson : quiet ? ReportForm::kQuiet : ReportForm::kText;
}

const char kExitCodes[] =
    "Exit status: 0 done, 1 the module reported a failure (check: problems found), 2 usage, 3 the module kept "
    "host references, 4 a state folder, document or file that cannot be used.";
const char kMoreHelp[] =
    "Run 'consolux help COMMAND' for a command's options. The man page consolux(1) (man consolux) describes the "
    "commands and, under JSON DOCUMENTS, every field of the documents --json prints.";

// A command's footer: its JSON document and where its fields are described.
std::string CommandFooter(const CommandEntry& entry) {
    std::string footer;
    if (entry.document) {
        footer += std::string("--json prints the document ") + entry.document +
                  "; its fields are described in the man page consolux(1), section JSON DOCUMENTS (man consolux).\n";
    }
    return footer + kExitCodes;
}

// The words a mistyped command or option may be a near miss of.
std::vector<std::string> CommandWords() {
    std::vector<std::string> names;
    for (const CommandEntry& entry : kCommands) names.push_back(entry.name);
    // "help" has no row in kCommands because Screen answers it itself, so it is added by hand to
    // be suggested too.
    names.push_back("help");
    return names;
}

// Matches the whole name exactly, so callers cut off "=value" first. Null also comes back for
// --help and --version, which have no row in kOptions. The pointer is into the static table and
// needs no release.
const OptionSpec* FindOption(const std::string& name) {
    for (const OptionSpec& option : kOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

std::vector<std::string> KnownOptionNames() {
    std::vector<std::string> names;
    for (const OptionSpec& option : kOptions) names.push_back(option.name);
    for (const char* name : {"--help", "--version"}) names.push_back(name);
    return names;
}

// " (refresh takes it)", " (refresh and show take it)".
std::string TakenBy(const OptionSpec& option) {
    std::string names;
    for (size_t i = 0; i < option.commands.size(); ++i) {
        for (const CommandEntry& entry : kCommands) {
            if (entry.command != option.commands[i]) continue;
            // The separator depends on the position: nothing before the first name, " and " before
            // the last, a comma before the others. The four commands of --json give "refresh,
            // show, check and registry".
            names += (i == 0 ? "" : i + 1 == option.commands.size() ? " and " : ", ") + std::string(entry.name);
        }
    }
    return " (" + names + (option.commands.size() == 1 ? " takes it)" : " take it)");
}

std::string NearMiss(const std::string& word, const std::vector<std::string>& names) {
    // No near name gives an empty string, so callers can append the result without a test.
    const std::optional<std::string> nearest = NearestName(word, names);
    return nearest ? " (did you mean " + *nearest + "?)" : std::string();
}

// What one level of the command line (consolux itself or one command)
// was given, option by option, in the order given.
struct Given {
    // AddOptions makes an entry for each option registered at this level, given or not. Parse
    // relies on that when it reads a command's entries with at(), which would throw for a missing
    // one.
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
        // An option the command does not take is left unregistered on it. CLI11 then falls through
        // to the same option on consolux itself, so the value lands in the top level's Given,
        // where Parse finds it and refuses it.
        if (command && !Takes(option, *command)) continue;
        const std::string help = command ? option.help : "";
        CLI::Option* added = nullptr;
        if (option.value) {
            // The callback keeps a reference to this entry. That works because std::map does not
            // move its elements when others are added; a container that does would leave the
            // callback with a dangling reference.
            std::vector<std::string>& slot = given.values[option.name];
            // trigger_on_parse runs the callback at each occurrence, so repeated values are
            // appended one by one in the order given. Nothing is refused for repetition here;
            // Apply does that, as it sees the values of both levels.
            added = app.add_option_function<std::string>(
                           option.name, [&slot](const std::string& value) { slot.push_back(value); }, help)
                        ->type_name(option.value)
                        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                        ->trigger_on_parse();
        } else {
            // CLI11 passes the number of times the flag was given, which is added up. Disabling
            // the override keeps a form such as --json=false from switching a flag off.
            size_t& count = given.flags[option.name];
            added = app.add_flag_function(
                           option.name, [&count](std::int64_t times) { count += static_cast<size_t>(times); }, help)
                        ->disable_flag_override();
        }
        if (!command) added->group("");
    }
}

// Only the usage line, without the option list, for printing under an error. The labels are set
// again because this formatter is a new one and does not share those set in Parser's constructor.
std::string ShortUsage(const CLI::App& app, const std::string& name) {
    CLI::Formatter formatter;
    formatter.label("Usage", "usage");
    formatter.label("SUBCOMMAND", "COMMAND");
    return formatter.make_usage(&app, name) + "Run '" + name + " --help' for more.\n";
}

class Parser {
public:
    Parser() : app_(std::make_unique<CLI::App>("The stand-in host explorer's command line.", "consolux")) {
        // Registered so that the help lists it. Screen recognises the option itself and returns
        // before CLI11 would parse it.
        app_->add_flag("--version", "print consolux's version and the module's, and exit");
        app_->require_subcommand(1);
        app_->footer(std::string(kMoreHelp) + "\n" + kExitCodes);
        app_->get_formatter()->label("Usage", "usage");
        app_->get_formatter()->label("SUBCOMMAND", "COMMAND");
        AddOptions(*app_, top_, std::nullopt);
        for (const CommandEntry& entry : kCommands) {
            CLI::App* sub = app_->add_subcommand(entry.name, entry.description);
            sub->group("Commands");
            // Lets CLI11 look for an option unknown to the command in its parent, which knows the
            // whole table. Without it a misplaced option would end in CLI11's own error instead of
            // the message that names the commands taking it.
            sub->fallthrough();
            sub->footer(CommandFooter(entry));
            AddOptions(*sub, commandGiven_[entry.name], entry.command);
        }
    }

    Arguments Parse(const std::vector<std::string>& args) {
        // "--" ends the options; no command takes anything else, so what
        // follows it is refused here (CLI11 would let a command's parent
        // read it as options).
        const auto end = std::find(args.begin(), args.end(), std::string("--"));
        const std::vector<std::string> words(args.begin(), end);
        std::optional<Arguments> early = Screen(words);
        if (early) return *early;
        std::vector<std::string> reversed(std::make_reverse_iterator(end), args.rend());  // CLI11 takes them last first
        try {
            app_->parse(reversed);
            if (end != args.end() && end + 1 != args.end()) Refuse("unexpected argument " + *(end + 1) + " after --");
        } catch (const CLI::CallForHelp&) {
            Arguments help;
            help.text = app_->help();
            return help;
        } catch (const CLI::RequiredError& error) {
            if (app_->get_subcommands().empty()) throw UsageError("no command given", Usage());
            throw UsageError(error.what(), Usage());
        } catch (const CLI::ParseError& error) {
            throw UsageError(error.what(), Usage());
        }
        const CLI::App* sub = app_->get_subcommands().front();
        Reading reading;
        Arguments& parsed = reading.arguments;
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
                if (!values.empty() && !takes) Refuse(sub->get_name() + " takes no " + option.name + TakenBy(option));
                Apply(reading, option, values);
            } else {
                size_t count = top_.flags[option.name];
                if (takes) count += given.flags.at(option.name);
                if (count != 0 && !takes) Refuse(sub->get_name() + " takes no " + option.name + TakenBy(option));
                if (count != 0) Apply(reading, option, {std::string()});
            }
        }
        try {
            parsed.form = OneReportForm(reading.forms);
        } catch (const std::invalid_argument& error) {
            Refuse(error.what());
        }
        return parsed;
    }

private:
    // What CLI11 would say less plainly, said before it parses: an unknown
    // option or command is named (with the near miss it may be of), an
    // option without its value says which value; "help" and --version are
    // answered here. words: the command line up to "--".
    std::optional<Arguments> Screen(const std::vector<std::string>& words) {
        std::vector<std::string> positionals;
        bool version = false;
        std::optional<std::string> module;
        std::optional<std::string> problem;  // the first; told with the usage of the command given
        // Problems are noted, not thrown, because the command may still follow: "--jsn show" is to
        // be answered with the usage of show. Later problems are dropped.
        const auto note = [&problem](const std::string& what) {
            if (!problem) problem = what;
        };
        for (size_t i = 0; i < words.size(); ++i) {
            const std::string& word = words[i];
            // A lone "-" and an empty word count as positionals, not as options.
            if (word.size() < 2 || word[0] != '-') {
                // "help" has this meaning only as the first positional and with no problem noted
                // before it; "show help" is an unexpected argument.
                if (positionals.empty() && word == "help" && !problem) {
                    return HelpOf(
                        std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end()));
                }
                positionals.push_back(word);
                continue;
            }
            // Left to CLI11, which throws CallForHelp for it. The scan goes on, so a mistake
            // elsewhere on the line is reported in place of the help.
            if (word == "-h" || word == "--help") continue;
            const size_t equals = word.find('=');
            const std::string name = word.substr(0, equals);
            // "--version=x" does not match here and is reported below as an unknown option.
            if (name == "--version" && equals == std::string::npos) {
                version = true;
                continue;
            }
            const OptionSpec* option = FindOption(name);
            if (option == nullptr) {
                note("unknown option " + name + NearMiss(name, KnownOptionNames()));
                continue;
            }
            if (!option->value) {
                if (equals != std::string::npos) note(name + " takes no value");
                continue;
            }
            if (equals != std::string::npos) {
                if (name == "--module") module = word.substr(equals + 1);
                continue;
            }
            // A next word that is itself the name of an option means the value was forgotten:
            // "--state --json" is reported, not read as a folder called "--json".
            if (i + 1 == words.size() || FindOption(words[i + 1]) != nullptr) {
                note(name + " needs a value: " + name + " " + option->value);
                continue;
            }
            if (name == "--module") module = words[i + 1];
            // Steps over the value, which would otherwise be taken for the command or for an extra
            // argument.
            ++i;
        }
        const bool known = !positionals.empty() && IsCommand(positionals.front());
        if (!positionals.empty() && !known) {
            note("unknown command " + positionals.front() + NearMiss(positionals.front(), CommandWords()));
        } else if (positionals.size() > 1) {
            note("unexpected argument " + positionals[1]);
        }
        if (problem) throw UsageError(*problem, known ? Usage(positionals.front()) : Usage());
        // Answered before CLI11 runs, since it would demand a command. Of the other options only
        // the module path is passed on. With both --help and --version on the line, the version
        // wins.
        if (version) {
            Arguments parsed;
            parsed.command = Command::Version;
            parsed.module = module;
            return parsed;
        }
        return std::nullopt;
    }

    static bool IsCommand(const std::string& word) {
        return std::any_of(std::begin(kCommands), std::end(kCommands),
                           [&](const CommandEntry& entry) { return word == entry.name; });
    }

    // "help", "help COMMAND", "help --all".
    Arguments HelpOf(const std::vector<std::string>& topic) {
        Arguments help;
        // topic is every word after "help", options included, so "help show --json" is refused
        // with "not --json". CLI11 has parsed nothing yet, so the refusal carries the usage of
        // consolux.
        if (topic.size() > 1) Refuse("help takes one command, not " + topic[1]);
        if (topic.empty()) {
            help.text = app_->help();
        } else if (topic.front() == "--all") {
            help.text = app_->help();
            for (const CommandEntry& entry : kCommands) {
                // A heading, then the help indented by its first line (a
                // sub-section of the man page).
                help.text += std::string("\nconsolux ") + entry.name + ":\n  " +
                             app_->get_subcommand(entry.name)->help("consolux");
            }
        } else if (IsCommand(topic.front())) {
            // The argument is put before the command's name, so the usage line reads "consolux
            // show" and not just "show".
            help.text = app_->get_subcommand(topic.front())->help("consolux");
        } else {
            Refuse("unknown command " + topic.front() + NearMiss(topic.front(), CommandWords()));
        }
        return help;
    }

    [[noreturn]] void Refuse(const std::string& message) { throw UsageError(message, Usage()); }

    // The short usage of the command given, or of consolux.
    std::string Usage() const {
        // CLI11 lists the subcommands it has parsed so far. Before the parse, or when it failed
        // ahead of the command, the list is empty and the general usage is chosen.
        const std::vector<CLI::App*> subs = app_->get_subcommands();
        if (subs.empty()) return ShortUsage(*app_, "consolux");
        return Usage(subs.front()->get_name());
    }
    std::string Usage(const std::string& command) const {
        return ShortUsage(*app_->get_subcommand(command), "consolux " + command);
    }

    // Hands an option's values (a flag's one empty value) to its setter.
    void Apply(Reading& reading, const OptionSpec& option, const std::vector<std::string>& values) {
        const std::string name = option.name;
        if (option.value && option.repeat == Repeat::kOnce && !values.empty()) {
            if (values.size() > 1) Refuse(name + " given twice");
            if (values.front().empty()) Refuse(name + " needs a non-empty value");
        }
        try {
            for (const std::string& value : values) option.set(reading, value);
        } catch (const std::invalid_argument& error) {
            Refuse(error.what());
        }
    }

    // The callbacks inside refer to entries of top_ and commandGiven_, so all three members have
    // to live as long as parsing goes on.
    std::unique_ptr<CLI::App> app_;
    Given top_;
    std::map<std::string, Given> commandGiven_;
};

}  // namespace

Arguments ParseArguments(const std::vector<std::string>& args) { return Parser().Parse(args); }

std::string UsageText() {
    Parser parser;
    // Screen lets --help pass and CLI11 throws CallForHelp with no command parsed, which gives the
    // help of consolux as a whole.
    return parser.Parse({"--help"}).text;
}

}  // namespace kru::consolux
