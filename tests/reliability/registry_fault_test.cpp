// Every registry call of a refresh failing once (native: the registry's
// KRU_REGISTRY_FAIL knob; Windows: the module's registry imports redirected),
// through the built module.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "explorer/launch/whole_file.h"
#include "platform/winapi.h"
#include "registry_fault_knob.h"
#include "sweep_machine.h"
#include "tests/support/test_folders.h"

using kru::test::RefreshOutcome;
using kru::test::EnteredSerials;
using kru::test::SweepMachine;

namespace {

// The driver's own settings in the configuration key, which no pass may
// lose whatever fails.
const char* const kKeptLines[] = {"\"DiagDlg\"=dword:00000001", "\"RefreshMode\"=\"2\"", "\"CurrentVersion\"=\"2.1\""};

class RegistryFaults : public SweepMachine {
protected:
    RefreshOutcome RefreshFailing(kru::host::Database& database,
                                  const std::vector<kru::test::RegistryFault>& faults = {}) {
        knob.Fail(faults);
        const RefreshOutcome outcome = host.Refresh(database);
        counts = knob.Stop();
        return outcome;
    }

    kru::test::RegistryFaultKnob knob;            // after the host: the module is loaded
    std::map<std::string, unsigned long> counts;  // of the last refresh
};

// A failing registry call never reaches the host as a failure: the map
// operations report it in their own results and the pass goes on. What a
// failure costs is at most a board's name for one pass; the driver's
// settings stay, and the next pass enters every board again.
TEST_F(RegistryFaults, EveryRegistryCallFailingOnce) {
    std::map<std::string, unsigned long> unfailingCounts;
    {
        ASSERT_EQ(knob.Problem(), "");
        auto database = StartRun();
        const RefreshOutcome unfailing = RefreshFailing(*database);
        ASSERT_EQ(unfailing.result, S_OK);
        unfailingCounts = counts;
    }
    size_t tried = 0;
    size_t total = 0;
    for (const auto& count : unfailingCounts) {
        total += count.second;
        for (unsigned long nth = 1; nth <= count.second; ++nth) {
            for (LONG code : {ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY}) {
                const std::string fault = count.first + "@" + std::to_string(nth) + "=" + std::to_string(code);
                SCOPED_TRACE(fault);
                auto database = StartRun();
                const RefreshOutcome outcome = RefreshFailing(*database, {{count.first, nth, code}});
                EXPECT_EQ(outcome.result, S_OK);
                ExpectPassLines(outcome, /*commitFails=*/false, /*addingFails=*/false);
                const std::string registry = machine->Registry();
                for (const char* kept : kKeptLines) EXPECT_NE(registry.find(kept), std::string::npos) << kept;
                ExpectRecoveryEntersEveryBoard(*database);
                // Every installed board holds a name in the map again.
                const std::string after = machine->Registry();
                for (const char* entry : {"\"sn 100\"=", "\"sn 200\"=", "\"sn 300\"=", "\"sn 400\"="}) {
                    EXPECT_NE(after.find(entry), std::string::npos) << entry << "\n" << after;
                }
                ++tried;
                if (HasFatalFailure()) return;
            }
        }
    }
    // The map read once, pruned and written through one opening of its key.
    EXPECT_GT(total, 8u);

    // No key opening at all: nothing of the registry changes, and the pass
    // still enters every board under names of its own.
    {
        SCOPED_TRACE("every RegOpenKeyExA and RegCreateKeyExA failing");
        auto database = StartRun();
        const std::string before = machine->Registry();
        const RefreshOutcome outcome = RefreshFailing(*database, {{"RegOpenKeyExA", /*nth=*/0, ERROR_ACCESS_DENIED},
                                                                  {"RegCreateKeyExA", /*nth=*/0, ERROR_ACCESS_DENIED}});
        EXPECT_EQ(outcome.result, S_OK);
        EXPECT_EQ(machine->Registry(), before);
        EXPECT_EQ(EnteredSerials(*database).size(), Boards().size());
    }
    std::printf("registry fault sweep: %zu calls per refresh, %zu faulted refreshes\n", total, tried);
}

}  // namespace

namespace {

const std::string kDemo = kru::test::SourceFolder() + "/demo";
const char kMapNotReadLine[] =
    "PIXO KORU: The board map could not be read: the boards are entered under names of this refresh, and the "
    "map, the interface files and pixoconf.ini are left as they are.";
const char* const kDemoData[] = {"area-scan.icd", "img0.iid", "img1.iid", "img3.iid", "line-scan.icd"};
// A fifth board, new to the settled demo machine: one channel, model code 5.
const char kFifthBoard[] = "\n[board4]\nserial = 0x00F1F2F3\npciid = 0xA0051E6D\nrevision = 1\n";

// What a board's name rests on: the map's serial entries, the bytes of every
// interface file, the interface names the database shows.
struct Bookkeeping {
    std::vector<std::string> entries;
    std::map<std::string, std::string> files;
    std::vector<kru::test::EnteredBoard> boards;

    bool operator==(const Bookkeeping& other) const {
        return entries == other.entries && files == other.files && boards == other.boards;
    }
};

std::ostream& operator<<(std::ostream& out, const Bookkeeping& kept) {
    for (const std::string& entry : kept.entries) out << entry << "\n";
    for (const auto& [name, bytes] : kept.files) out << name << ": " << bytes.size() << " bytes\n";
    for (const auto& board : kept.boards) out << board << "\n";
    return out;
}

// The demo registry with boards 0xA1B2C3 and 0xE0E0E0 trading names:
// 0xA1B2C3 holds img3 and 0xE0E0E0 img0, names that do not follow board
// order.
std::string TradedRegistry() {
    std::string text = kru::launch::ReadWholeFile(kDemo + "/registry.reg");
    const std::string entries[][2] = {{"\"sn 5a5a01\"=\"img3\"", "\"sn e0e0e0\"=\"img0\""},
                                      {"\"sn a1b2c3\"=\"img0\"", "\"sn a1b2c3\"=\"img3\""}};
    for (const auto& [from, to] : entries) text.replace(text.find(from), std::string(from).size(), to);
    return text;
}

// The demo machine after two boards traded names and interface files,
// refreshed twice (settled), then a fifth board added: the start of every
// run.
class DemoRegistryFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(host.Problem(), "");
        ASSERT_EQ(knob.Problem(), "");
        machine = std::make_unique<kru::test::RefreshMachine>(TradedRegistry());
        const std::string boards = kru::launch::ReadWholeFile(kDemo + "/boards.ini");
        machine->WriteBoardList(boards);
        for (const char* name : kDemoData) {
            // The two files traded with the names.
            const std::string file = name == std::string("img0.iid")   ? "img3.iid"
                                     : name == std::string("img3.iid") ? "img0.iid"
                                                                       : name;
            machine->WriteData(file, kru::launch::ReadWholeFile(kDemo + "/data/" + name));
        }
        kru::host::Database earlier;
        earlier.options().recordCalls = false;
        for (int pass = 0; pass < 2; ++pass) ASSERT_EQ(host.Refresh(earlier).result, S_OK);
        machine->WriteBoardList(boards + kFifthBoard);
        const std::string path = machine->File("earlier.json");
        earlier.Save(path);
        earlierDocument = kru::launch::ReadWholeFile(path);
        machine->Save();
    }

    std::unique_ptr<kru::host::Database> StartRun() {
        machine->Restore();
        const std::string path = machine->File("run.json");
        kru::launch::WriteWholeFile(path, earlierDocument);
        return kru::host::Database::Open(path);
    }

    kru::test::RefreshOutcome Refresh(kru::host::Database& database,
                                      const std::vector<kru::test::RegistryFault>& faults = {}) {
        knob.Fail(faults);
        const kru::test::RefreshOutcome outcome = host.Refresh(database);
        counts = knob.Stop();
        return outcome;
    }

    Bookkeeping Kept(const kru::host::Database& database, uint32_t after) const {
        Bookkeeping kept;
        std::istringstream registry(machine->Registry());
        for (std::string line; std::getline(registry, line);) {
            if (line.rfind("\"sn ", 0) == 0) kept.entries.push_back(line);
        }
        for (const auto& entry : std::filesystem::directory_iterator(machine->File("data"))) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".iid") == 0)
                kept.files[name] = machine->ReadData(name);
        }
        kept.boards = kru::test::EnteredBoards(database, after);
        return kept;
    }

    kru::test::RefreshHost host;
    kru::test::RegistryFaultKnob knob;            // after the host: the module is loaded
    std::map<std::string, unsigned long> counts;  // of the last refresh
    std::unique_ptr<kru::test::RefreshMachine> machine;
    std::string earlierDocument;
};

// Every registry call of a refresh failing once, with access denied, with
// the system out of resources, and with the answers another program's
// deletes give ("not there", "no more values"): the faulted refresh and one
// clean refresh leave every board the name it has on the settled machine,
// its own interface file as it was, and a database of exactly the installed
// boards under those names.
TEST_F(DemoRegistryFaults, EveryCallFailingOnceCostsNoBoardItsName) {
    Bookkeeping settled;
    std::map<std::string, unsigned long> unfailingCounts;
    {
        auto database = StartRun();
        ASSERT_EQ(Refresh(*database).result, S_OK);
        unfailingCounts = counts;
        const uint32_t last = kru::test::LastObjectNumber(*database);
        ASSERT_EQ(Refresh(*database).result, S_OK);
        settled = Kept(*database, last);
        ASSERT_EQ(settled.boards.size(), 5u);
        // The trade took: the first board is img3, the fourth img0.
        ASSERT_NE(settled.boards[0].name.find("img3"), std::string::npos) << settled;
        ASSERT_NE(settled.boards[3].name.find("img0"), std::string::npos) << settled;
    }
    size_t tried = 0;
    for (const auto& [call, count] : unfailingCounts) {
        for (unsigned long nth = 1; nth <= count; ++nth) {
            for (LONG code :
                 {ERROR_ACCESS_DENIED, ERROR_NO_SYSTEM_RESOURCES, ERROR_FILE_NOT_FOUND, ERROR_NO_MORE_ITEMS}) {
                const std::string fault = call + "@" + std::to_string(nth) + "=" + std::to_string(code);
                SCOPED_TRACE(fault);
                auto database = StartRun();
                const RefreshOutcome faulted = Refresh(*database, {{call, nth, code}});
                EXPECT_EQ(faulted.result, S_OK);
                // The map is read first: the driver key, its version, the
                // configuration key, its count of values, then every value.
                // A fault there, and only there, leaves the map unknown, and
                // the pass says so; but a key or value not there is an empty
                // map (the last record names the boards), and a key not
                // there or values ending early are read again.
                const bool read = (call == "RegOpenKeyExA" && nth <= 2) || (call == "RegQueryValueExA" && nth == 1) ||
                                  call == "RegEnumValueA" || call == "RegQueryInfoKeyA";
                const bool answersOfDeletes = (code == ERROR_FILE_NOT_FOUND && call != "RegEnumValueA") ||
                                              (code == ERROR_NO_MORE_ITEMS && call == "RegEnumValueA");
                const bool readFails = read && !answersOfDeletes;
                EXPECT_EQ(faulted.Count(kMapNotReadLine), readFails ? 1u : 0u);
                // No two boards of the faulted pass share a name.
                std::set<std::string> names;
                for (const auto& board : kru::test::EnteredBoards(*database)) {
                    EXPECT_TRUE(names.insert(board.name).second) << board.name << " twice";
                }
                const uint32_t last = kru::test::LastObjectNumber(*database);
                EXPECT_EQ(Refresh(*database).result, S_OK);
                EXPECT_EQ(Kept(*database, last), settled);
                EXPECT_EQ(kru::test::Leftovers(*database, last), std::vector<std::string>{});
                ++tried;
                if (HasFailure()) return;
            }
        }
    }
    std::printf("demo registry fault sweep: %zu faulted refreshes\n", tried);
}

}  // namespace
