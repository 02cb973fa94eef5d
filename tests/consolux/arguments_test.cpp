#include "explorer/consolux/arguments.h"

#include <gtest/gtest.h>

#include "explorer/consolux/result_text.h"

namespace kru::consolux {
namespace {

// What ParseArguments refuses the command line with, or "accepted".
std::string RefusalOf(const std::vector<std::string>& args) {
    try {
        ParseArguments(args);
    } catch (const UsageError& error) {
        return error.what();
    }
    return "accepted";
}

TEST(ConsoluxArguments, OptionsBeforeOrAfterTheCommand) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        Command command;
        const char* state;
        const char* module;
        bool json;
        size_t faults;
    };
    const Row rows[] = {
        {"bare refresh", {"refresh"}, Command::Refresh, nullptr, nullptr, false, 0},
        {"state after", {"show", "--state", "/s"}, Command::Show, "/s", nullptr, false, 0},
        {"state before", {"--state", "/s", "show", "--json"}, Command::Show, "/s", nullptr, true, 0},
        {"equals form", {"--state=/s", "refresh", "--module=/m.kre"}, Command::Refresh, "/s", "/m.kre", false, 0},
        {"faults in order",
         {"--fail", "IkruConfiguration::Commit@1=0x80004005", "refresh", "--fail=IkruObject::SetU32@*=-1"},
         Command::Refresh,
         nullptr,
         nullptr,
         false,
         2},
        {"reset", {"reset", "--state", "x"}, Command::Reset, "x", nullptr, false, 0},
        {"reset from", {"--from", "m2", "reset"}, Command::Reset, nullptr, nullptr, false, 0},
        {"registry", {"--state", "x", "registry"}, Command::Registry, "x", nullptr, false, 0},
        {"help whatever else", {"refresh", "--json", "-h"}, Command::Help, nullptr, nullptr, false, 0},
        {"version", {"--version"}, Command::Version, nullptr, nullptr, false, 0},
        {"json refresh", {"refresh", "--json", "--state", "s"}, Command::Refresh, "s", nullptr, true, 0},
        {"options end", {"show", "--state", "s", "--"}, Command::Show, "s", nullptr, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Arguments parsed = ParseArguments(row.args);
        EXPECT_EQ(parsed.command, row.command);
        EXPECT_EQ(parsed.state.value_or("<none>"), row.state ? row.state : "<none>");
        EXPECT_EQ(parsed.module.value_or("<none>"), row.module ? row.module : "<none>");
        EXPECT_EQ(parsed.form == ReportForm::kJson, row.json);
        EXPECT_EQ(parsed.faults.size(), row.faults);
    }
    EXPECT_EQ(ParseArguments({"reset", "--from=m2"}).from.value_or(""), "m2");
}

TEST(ConsoluxArguments, RefreshFlags) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        ReportForm form;
        bool dryRun;
    } rows[] = {
        {"none", {"refresh"}, ReportForm::kText, false},
        {"quiet", {"refresh", "--quiet"}, ReportForm::kQuiet, false},
        {"quiet twice", {"--quiet", "refresh", "--quiet"}, ReportForm::kQuiet, false},
        {"dry run before the command", {"--dry-run", "refresh"}, ReportForm::kText, true},
        {"dry run and json", {"refresh", "--json", "--dry-run"}, ReportForm::kJson, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Arguments parsed = ParseArguments(row.args);
        EXPECT_EQ(parsed.form, row.form);
        EXPECT_EQ(parsed.dryRun, row.dryRun);
    }
}

// Help is the help of the command it follows, and names the exit codes.
TEST(ConsoluxArguments, HelpOfEachCommand) {
    // The last column holds a word that the help in question must contain, such as --from for
    // reset, so a general text given in place of the command's own would not do.
    const struct {
        std::vector<std::string> args;
        const char* usage;
        const char* mentions;
    } rows[] = {
        {{"--help"}, "usage: consolux", "refresh"},
        {{"refresh", "--help"}, "usage: consolux refresh", "--dry-run"},
        {{"show", "-h"}, "usage: consolux show", "--json"},
        {{"reset", "--help"}, "usage: consolux reset", "--from"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.usage);
        const Arguments parsed = ParseArguments(row.args);
        ASSERT_EQ(parsed.command, Command::Help);
        EXPECT_NE(parsed.text.find(row.usage), std::string::npos) << parsed.text;
        EXPECT_NE(parsed.text.find(row.mentions), std::string::npos) << parsed.text;
        // Asked of every row, the general help included: the exit codes belong in each help text,
        // not just in that of refresh.
        EXPECT_NE(parsed.text.find("3 the module kept host references"), std::string::npos) << parsed.text;
    }
    // The opposite check: --from is refused on refresh, so the help of refresh must not offer it.
    EXPECT_EQ(ParseArguments({"refresh", "--help"}).text.find("--from"), std::string::npos);
}

TEST(ConsoluxArguments, UsageErrorsCarryTheCommandsShortUsage) {
    try {
        ParseArguments({"show", "--colour"});
        // Reached only when nothing was thrown. An exception of another type passes the handler
        // below and fails the test as well.
        ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
        // With a start position of 0, rfind can match only at the very beginning, so this asks
        // that the usage starts with these words; a match further in gives npos, not 0.
        EXPECT_EQ(error.usage().rfind("usage: consolux show", 0), 0u) << error.usage();
        EXPECT_NE(error.usage().find("consolux show --help"), std::string::npos) << error.usage();
    }
}

// Two faults in one line keep the order they were given in, each with its own method, call number
// and result. This option may be repeated, unlike --state or --serial, which are refused the
// second time.
TEST(ConsoluxArguments, FaultsKeepWhatWasAsked) {
    const Arguments parsed = ParseArguments(
        {"refresh", "--fail", "IkruConfiguration::Commit@2=0x80004005", "--fail", "IkruObject::SetU32@*=-1"});
    ASSERT_EQ(parsed.faults.size(), 2u);
    EXPECT_EQ(parsed.faults[0].method, "IkruConfiguration::Commit");
    EXPECT_EQ(parsed.faults[0].nth, 2u);
    // HRESULT is signed, so 0x80004005 is held as a negative number; the cast brings it back to
    // the unsigned value that was written on the command line.
    EXPECT_EQ(static_cast<uint32_t>(parsed.faults[0].hr), 0x80004005u);
    EXPECT_EQ(parsed.faults[1].method, "IkruObject::SetU32");
    // The star is stored as call number 0, while "@2" above is stored as 2. Code that reads nth
    // has to treat 0 as the star and not as a count.
    EXPECT_EQ(parsed.faults[1].nth, 0u);
    EXPECT_EQ(parsed.faults[1].hr, -1);
}

TEST(ConsoluxArguments, BadCommandLinesAreUsageErrors) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* mentions;
    };
    // Each row names a piece of the message, mostly the offending word. The row with E_FAL instead
    // expects E_OUTOFMEMORY, so the error has to list names that would have been accepted. The two
    // rows with "--" show that nothing may follow it: an option there is refused, and a command
    // there does not count as one, hence "no command". A "--" with nothing after it is fine, as
    // the first test shows.
    const Row rows[] = {
        {"nothing", {}, "no command"},
        {"help of two commands", {"help", "show", "check"}, "help takes one command"},
        {"unknown command", {"frobnicate"}, "frobnicate"},
        {"two commands", {"show", "refresh"}, "refresh"},
        {"unknown option", {"show", "--colour"}, "--colour"},
        {"unknown short option", {"show", "-x"}, "-x"},
        {"missing value", {"show", "--state"}, "--state"},
        {"empty value", {"show", "--state="}, "--state"},
        {"state twice", {"show", "--state", "a", "--state", "b"}, "twice"},
        {"json on reset", {"reset", "--json"}, "--json"},
        {"quiet on show", {"show", "--quiet"}, "--quiet"},
        {"dry run before registry", {"--dry-run", "registry"}, "--dry-run"},
        {"json and quiet", {"refresh", "--json", "--quiet"}, "--quiet"},
        {"quiet with a value", {"refresh", "--quiet=1"}, "--quiet"},
        {"anything after --", {"refresh", "--", "--json"}, "--json"},
        {"a command after --", {"--", "refresh"}, "no command"},
        {"fault result of no such name", {"refresh", "--fail", "IkruObject::Commit@1=E_FAL"}, "E_OUTOFMEMORY"},
        {"module on show", {"show", "--module", "m"}, "--module"},
        {"fail on reset", {"reset", "--fail", "IkruObject::Commit@1=1"}, "--fail"},
        {"from on refresh", {"refresh", "--from", "m2"}, "--from"},
        {"json with a value", {"show", "--json=yes"}, "--json"},
        {"malformed fault", {"refresh", "--fail", "Commit"}, "Commit"},
        {"fault of no such method", {"refresh", "--fail", "IkruObject::Frob@1=0x80004005"}, "Frob"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            ParseArguments(row.args);
            // Does not stop the loop, so one line accepted by mistake still lets the remaining
            // rows run.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(row.mentions), std::string::npos) << error.what();
        }
    }
}

// The error names the word that is wrong, and what a near miss of a command
// or an option was meant to be; a word near nothing gets no guess.
TEST(ConsoluxArguments, UnknownWordsAreNamedWithTheirNearMiss) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"refrsh"}, "unknown command refrsh (did you mean refresh?)"},
        {{"rest"}, "unknown command rest (did you mean reset?)"},
        {{"registyr"}, "unknown command registyr (did you mean registry?)"},
        {{"xyzzy"}, "unknown command xyzzy"},
        {{"show", "--sate", "s"}, "unknown option --sate (did you mean --state?)"},
        {{"refresh", "--dryrun"}, "unknown option --dryrun (did you mean --dry-run?)"},
        {{"refresh", "--breif"}, "unknown option --breif (did you mean --brief?)"},
        {{"--state"}, "--state needs a value: --state DIR"},
        {{"refresh", "--fail"}, "--fail needs a value: --fail Interface::Method@n=hr"},
        {{"refresh", "--module", "--quiet"}, "--module needs a value: --module PATH"},
        {{"help", "chekc"}, "unknown command chekc (did you mean check?)"},
    };
    for (const auto& row : rows) EXPECT_EQ(RefusalOf(row.args), row.message);
}

// A value refused, an option given twice and two report forms together are
// each told in their own words, whatever else the command line has wrong
// later in the option table.
TEST(ConsoluxArguments, RefusedValuesAndFormsSayWhich) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } rows[] = {
        {{"refresh", "--json", "--quiet"}, "--json and --quiet do not go together"},
        {{"refresh", "--brief", "--json"}, "--brief and --json do not go together"},
        {{"refresh", "--quiet", "--brief"}, "--brief and --quiet do not go together"},
        {{"refresh", "--brief", "--quiet", "--json"}, "--json and --quiet do not go together"},
        {{"refresh", "--quiet", "--brief", "--serial", "zz"},
         "--serial zz is not a serial number (0x00A1B2C3 or 10597059)"},
        {{"show", "--state", "a", "--state", "b"}, "--state given twice"},
        {{"reset", "--from", "", "--from", "x"}, "--from given twice"},
        {{"show", "--state", ""}, "--state needs a non-empty value"},
        {{"refresh", "--serial", ""}, "--serial needs a non-empty value"},
        {{"refresh", "--fail", "Commit"},
         "--fail Commit: fault \"Commit\": no '@' (expected Interface::Method@n=hr, n a call number or *, hr a "
         "result code or name)"},
        {{"--quiet", "show", "--brief"}, "show takes no --quiet (refresh takes it)"},
        {{"--json", "reset"}, "reset takes no --json (refresh, show, check and registry take it)"},
    };
    for (const auto& row : rows) EXPECT_EQ(RefusalOf(row.args), row.message);
}

// An option's mistake is told with the usage of the command it was for.
TEST(ConsoluxArguments, UnknownOptionCarriesItsCommandsUsage) {
    try {
        // The bad option comes before the command, so the parser cannot give up at the first wrong
        // word with a general usage; it has to find "refresh" further on to choose the right one.
        ParseArguments({"--quite", "refresh"});
        ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_EQ(error.usage().rfind("usage: consolux refresh", 0), 0u) << error.usage();
    }
}

TEST(ConsoluxArguments, HelpCommandAsGitHelp) {
    EXPECT_EQ(ParseArguments({"help"}).text, ParseArguments({"--help"}).text);
    // A command added to the program belongs in this list, so that both ways of asking for its
    // help stay the same text.
    for (const char* command : {"refresh", "show", "check", "reset", "registry"}) {
        SCOPED_TRACE(command);
        const Arguments help = ParseArguments({"help", command});
        EXPECT_EQ(help.command, Command::Help);
        EXPECT_EQ(help.text, ParseArguments({command, "--help"}).text);
    }
    const std::string all = ParseArguments({"help", "--all"}).text;
    for (const char* usage : {"usage: consolux refresh", "usage: consolux check", "usage: consolux registry"}) {
        EXPECT_NE(all.find(usage), std::string::npos) << usage;
    }
    // Each command that prints JSON says which document and where it is described.
    EXPECT_NE(ParseArguments({"help", "check"}).text.find("--json prints the document consolux-check version 1"),
              std::string::npos);
    // Since reset refuses --json, its help must not promise a document.
    EXPECT_EQ(ParseArguments({"help", "reset"}).text.find("--json prints"), std::string::npos);
}

// An empty serial marks text that must be refused. 0x00A1B2C3 and 10597059 are the same number in
// two spellings. The largest value is 4294967295, or 0xFFFFFFFF; one more needs 33 bits and is
// refused, not wrapped to 0. Length alone does not decide: twelve digits with leading zeros give
// 12, which is also read as decimal, not octal. Hexadecimal digits need the 0x in front, and a
// trailing space is an error.
TEST(ConsoluxArguments, SerialNumbersInHexadecimalOrDecimal) {
    const struct {
        const char* text;
        std::optional<uint32_t> serial;
    } rows[] = {
        {"0x00A1B2C3", 0x00A1B2C3u},   {"0XA1b2c3", 0x00A1B2C3u},
        {"10597059", 10597059u},       {"0", 0u},
        {"0xFFFFFFFF", 0xFFFFFFFFu},   {"4294967295", 0xFFFFFFFFu},
        {"000000000012", 12u},         {"4294967296", std::nullopt},
        {"0x100000000", std::nullopt}, {"a1b2c3", std::nullopt},
        {"0x", std::nullopt},          {"-1", std::nullopt},
        {"12 ", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        if (row.serial) {
            EXPECT_EQ(ParseArguments({"show", "--serial", row.text}).serial, row.serial);
            continue;
        }
        // The equals form ties the text to the option, so "-1" is judged as a number and cannot be
        // taken for an option of its own.
        EXPECT_THROW(ParseArguments({"show", std::string("--serial=") + row.text}), UsageError);
    }
}

TEST(ConsoluxArguments, CommandsThatTakeJsonBriefAndSerial) {
    EXPECT_EQ(ParseArguments({"check", "--json"}).form, ReportForm::kJson);
    EXPECT_EQ(ParseArguments({"registry", "--json"}).form, ReportForm::kJson);
    EXPECT_EQ(ParseArguments({"--brief", "refresh", "--dry-run"}).form, ReportForm::kBrief);
    EXPECT_EQ(ParseArguments({"refresh", "--serial", "7"}).serial, 7u);
    const Arguments version = ParseArguments({"--version", "--module", "/m.kre"});
    EXPECT_EQ(version.command, Command::Version);
    EXPECT_EQ(version.module.value_or(""), "/m.kre");
    for (const std::vector<std::string>& refused : {std::vector<std::string>{"reset", "--serial", "1"},
                                                    {"check", "--brief"},
                                                    {"refresh", "--brief", "--json"},
                                                    {"show", "--serial", "1", "--serial", "2"}}) {
        EXPECT_THROW(ParseArguments(refused), UsageError) << refused.front() << " " << refused[1];
    }
}

// Zero is the one code shown by name alone; the other known ones add their number. A code without
// a known name, success or failure, becomes eight uppercase hexadecimal digits, so 2 is
// 0x00000002.
TEST(ConsoluxResultText, KnownNamesWithTheirNumberElseHex) {
    const struct {
        uint32_t code;
        const char* text;
    } rows[] = {
        {0x00000000u, "S_OK"},
        {0x00000001u, "S_FALSE (0x00000001)"},
        {0x80004005u, "E_FAIL (0x80004005)"},
        {0x80004003u, "E_POINTER (0x80004003)"},
        {0x80004002u, "E_NOINTERFACE (0x80004002)"},
        {0x80070057u, "E_INVALIDARG (0x80070057)"},
        {0x8007000Eu, "E_OUTOFMEMORY (0x8007000E)"},
        {0x80004001u, "E_NOTIMPL (0x80004001)"},
        {0x80040206u, "0x80040206"},
        {0x00000002u, "0x00000002"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // The table holds unsigned codes because values from 0x80000000 up do not fit the signed
        // HRESULT as literals; the cast keeps their bits.
        EXPECT_EQ(ResultText(static_cast<HRESULT>(row.code)), row.text);
    }
}

}  // namespace
}  // namespace kru::consolux
