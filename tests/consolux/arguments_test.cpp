#include "explorer/consolux/arguments.h"

#include <gtest/gtest.h>

#include "explorer/consolux/result_text.h"

namespace kru::consolux {
namespace {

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
        {"faults in order", {"--fail", "IkruConfiguration::Commit@1=0x80004005", "refresh", "--fail=IkruObject::SetU32@*=-1"},
         Command::Refresh, nullptr, nullptr, false, 2},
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
        EXPECT_EQ(parsed.json, row.json);
        EXPECT_EQ(parsed.faults.size(), row.faults);
    }
    EXPECT_EQ(ParseArguments({"reset", "--from=m2"}).from.value_or(""), "m2");
}

TEST(ConsoluxArguments, RefreshFlags) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool quiet, dryRun, json;
    } rows[] = {
        {"none", {"refresh"}, false, false, false},
        {"quiet", {"refresh", "--quiet"}, true, false, false},
        {"dry run before the command", {"--dry-run", "refresh"}, false, true, false},
        {"dry run and json", {"refresh", "--json", "--dry-run"}, false, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Arguments parsed = ParseArguments(row.args);
        EXPECT_EQ(parsed.quiet, row.quiet);
        EXPECT_EQ(parsed.dryRun, row.dryRun);
        EXPECT_EQ(parsed.json, row.json);
    }
}

// Help is the help of the command it follows, and names the exit codes.
TEST(ConsoluxArguments, HelpOfEachCommand) {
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
        EXPECT_NE(parsed.text.find("3 the module kept host references"), std::string::npos) << parsed.text;
    }
    EXPECT_EQ(ParseArguments({"refresh", "--help"}).text.find("--from"), std::string::npos);
}

TEST(ConsoluxArguments, UsageErrorsCarryTheCommandsShortUsage) {
    try {
        ParseArguments({"show", "--colour"});
        ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_EQ(error.usage().rfind("usage: consolux show", 0), 0u) << error.usage();
        EXPECT_NE(error.usage().find("consolux show --help"), std::string::npos) << error.usage();
    }
}

TEST(ConsoluxArguments, FaultsKeepWhatWasAsked) {
    const Arguments parsed =
        ParseArguments({"refresh", "--fail", "IkruConfiguration::Commit@2=0x80004005", "--fail", "IkruObject::SetU32@*=-1"});
    ASSERT_EQ(parsed.faults.size(), 2u);
    EXPECT_EQ(parsed.faults[0].method, "IkruConfiguration::Commit");
    EXPECT_EQ(parsed.faults[0].nth, 2u);
    EXPECT_EQ(static_cast<uint32_t>(parsed.faults[0].hr), 0x80004005u);
    EXPECT_EQ(parsed.faults[1].method, "IkruObject::SetU32");
    EXPECT_EQ(parsed.faults[1].nth, 0u);
    EXPECT_EQ(parsed.faults[1].hr, -1);
}

TEST(ConsoluxArguments, BadCommandLinesAreUsageErrors) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* mentions;
    };
    const Row rows[] = {
        {"nothing", {}, "no command"},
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
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(row.mentions), std::string::npos) << error.what();
        }
    }
}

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
        EXPECT_EQ(ResultText(static_cast<HRESULT>(row.code)), row.text);
    }
}

}  // namespace
}  // namespace kru::consolux
