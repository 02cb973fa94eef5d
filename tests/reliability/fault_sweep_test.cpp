// Every host call of a refresh failing once, and every driver input that
// can fail, through the built module as a host loads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "explorer/database/text_format.h"
#include "hostdb/ids.h"
#include "tests/support/scratch_registry.h"
#include "sweep_machine.h"

using kru::test::MachineBoard;
using kru::test::RefreshOutcome;
using kru::test::EnteredBoard;
using kru::test::EnteredBoards;
using kru::test::EnteredSerials;
using kru::test::LastObjectNumber;
using kru::test::kAddingInterfaceLine;
using kru::test::SweepMachine;

#ifndef KRU_SWEEP_STRIDE
#define KRU_SWEEP_STRIDE 1
#endif

namespace {

// A failure code the host uses besides E_FAIL, for a call that a pass may
// treat by its code.
constexpr HRESULT kOtherFailure = static_cast<HRESULT>(0x8007000E);  // E_OUTOFMEMORY

using FaultSweep = SweepMachine;

// Record the host calls of an unfailing refresh, then fail each of them in
// turn, with E_FAIL and with another code. Only the closing commit may
// change the result; every other failure is absorbed by the stage or the
// object it hits, and what a failure leaves is mended by the next pass:
// after it the database holds exactly the installed boards' objects.
TEST_F(FaultSweep, EveryHostCallFailingOnce) {
    std::vector<kru::host::Call> record;
    {
        auto database = StartRun();
        const RefreshOutcome unfailing = host.Refresh(*database);
        ASSERT_EQ(unfailing.result, S_OK);
        ExpectPassLines(unfailing, /*commitFails=*/false, /*addingFails=*/false);
        EXPECT_EQ(EnteredBoards(*database), settled);
        record = database->calls();
    }
    ASSERT_GT(record.size(), 50u);

    const std::string interfaceType = "type=" + kru::host::FormatGuid(InterfaceObjectType);
    std::map<std::string, unsigned> seen;
    size_t tried = 0;
    for (size_t position = 0; position < record.size(); ++position) {
        const kru::host::Call& call = record[position];
        const unsigned nth = ++seen[call.method];
        if (position % KRU_SWEEP_STRIDE != 0) continue;
        for (HRESULT code : {E_FAIL, kOtherFailure}) {
            char text[160];
            std::snprintf(text, sizeof text, "position %zu: %s@%u=0x%08X (%s)", position, call.method.c_str(), nth,
                          static_cast<unsigned>(code), call.arguments.c_str());
            SCOPED_TRACE(text);
            auto database = StartRun();
            database->AddFault({call.method, nth, code});
            const RefreshOutcome outcome = host.Refresh(*database);

            const bool closingCommit = call.method == "IkruConfiguration::Commit";
            EXPECT_EQ(outcome.result, closingCommit ? E_FAIL : S_OK);
            ExpectPassLines(outcome, closingCommit, /*addingFails=*/false);
            // A board whose interface object cannot be made says nothing more.
            const bool interfaceLost = call.method == "IkruConfiguration::CreateInstance" &&
                                       call.arguments.find(interfaceType) != std::string::npos;
            EXPECT_EQ(outcome.Count(kAddingInterfaceLine), Boards().size() - (interfaceLost ? 1 : 0));
            const uint32_t before = LastObjectNumber(*database);
            const std::vector<EnteredBoard> stale = ExpectRecoveryEntersEveryBoard(*database);
            // Host faults leave the driver's bookkeeping alone, so the
            // boards come back exactly as an unfailing pass enters them.
            EXPECT_EQ(EnteredBoards(*database, before), settled);
            // Whatever the failure left is removed by the next pass: no
            // earlier interface object survives it.
            EXPECT_EQ(stale, std::vector<EnteredBoard>{});
            ++tried;
            if (HasFatalFailure()) return;
        }
    }
    RecordProperty("fault_runs", static_cast<int>(tried));
    std::printf("host fault sweep: %zu calls recorded, %zu faulted refreshes\n", record.size(), tried);
}

// Board-list failures and interface or camera files that do not read. The
// pass goes on with what it can read; a file that does not parse is left as
// it was; once the input is good again the next pass enters every board.
TEST_F(FaultSweep, EveryDriverInputFailure) {
    struct Row {
        const char* name;
        std::string bus;                     // [bus] section of the board list
        std::map<size_t, std::string> fail;  // board index -> its fail key
        std::string boardList;               // replaces the list when not empty
        const char* file = nullptr;          // data file replaced by `content`
        std::string content;
        std::vector<uint32_t> entered;            // serials the faulted pass enters
        const char* line = nullptr;               // a line the path promises
        std::string registry = {};                // registry-editor lines stored before the pass
        std::vector<std::string> untouched = {};  // data files the pass must leave as they were
        std::string mend = {};                    // registry-editor lines stored before the recovery
    };
    // Rows whose board list cannot be read whole: the faulted pass leaves the
    // map exactly as it was (nothing pruned, no entry rewritten).
    const std::vector<std::string> mapKept = {
        "count query fails",        "count says more than there are",
        "serial of board 1 fails",  "board list does not parse",
        "board list holds garbage", "serial of board 0 fails: no board read, no file touched"};
    const std::vector<uint32_t> all = {0x100, 0x200, 0x300, 0x400};
    const std::string huge = "[interface]\ntype = 0x1\nserial = 0x100\n; " + std::string(1u << 20, 'x') + "\n";
    // clang-format off
    const std::vector<Row> rows = {
        {"count query fails", "fail = count\n", {}, "", nullptr, "", {}},
        {"count says more than there are", "count = 6\n", {}, "", nullptr, "", all},
        {"serial of board 1 fails", "", {{1, "fail = serial\n"}}, "", nullptr, "", {0x100}},
        {"revision of board 2 fails", "", {{2, "fail = revision\n"}}, "", nullptr, "", {0x100, 0x200, 0x400}},
        {"PCI id of board 0 fails", "", {{0, "fail = pciid\n"}}, "", nullptr, "", all},
        {"every call of board 3 fails", "", {{3, "fail = serial, pciid, revision\n"}}, "", nullptr, "",
         {0x100, 0x200, 0x300}},
        {"board list does not parse", "", {}, "[board0]\nserial = 0x100\n[board0]\n", nullptr, "", {}},
        {"board list holds garbage", "", {}, std::string("\x01\xff[\n\0=", 6), nullptr, "", {}},
        {"interface file does not parse", "", {}, "", "img0.iid", "[interface]\ntype = 0x1\nserial\n", all,
         "PIXO KORU:     Failed to open interface"},
        {"interface file lacks its serial", "", {}, "", "img3.iid", "[interface]\ntype = 0x4\n", all,
         "PIXO KORU:     Failed to open interface"},
        {"interface file over 1 MiB", "", {}, "", "img0.iid", huge, all, "PIXO KORU:     Failed to open interface"},
        {"camera file does not parse", "", {}, "", "area.icd", "[camera\n", all, nullptr},
        // Another writer left the entry of the new board holding the name of
        // board 0x100: that board keeps it and its file, the other is named
        // afresh.
        {"two entries hold one name", "", {}, "", nullptr, "", all, nullptr,
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT\\2.1\\Configuration]\n"
         "\"sn 300\"=\"img0\"\n",
         {"img0.iid"}},
        {"serial of board 0 fails: no board read, no file touched", "", {{0, "fail = serial\n"}}, "", nullptr, "",
         {}, nullptr, "", {"img0.iid", "img1.iid", "img3.iid"}},
        // The map out of reach: every board is named afresh, each with a
        // name of its own, and no board opens another board's file.
        {"no version value", "", {}, "", nullptr, "", all, nullptr,
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT]\n\"CurrentVersion\"=-\n",
         {"img0.iid", "img1.iid", "img3.iid"},
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT]\n\"CurrentVersion\"=\"2.1\"\n"},
    };
    // clang-format on
    const std::string startRegistry = (StartRun(), machine->Registry());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto database = StartRun();
        const std::string original = row.file ? machine->ReadData(row.file) : std::string();
        if (!row.boardList.empty()) {
            machine->WriteBoardList(row.boardList);
        } else {
            std::vector<MachineBoard> boards = Boards();
            for (const auto& fail : row.fail) boards[fail.first].extra = fail.second;
            machine->SetBoards(boards, row.bus);
        }
        if (row.file) machine->WriteData(row.file, row.content);
        if (!row.registry.empty()) {
            std::string error;
            ASSERT_TRUE(kru::launch::ImportRegistryText("REGEDIT4\n\n" + row.registry, error)) << error;
        }
        std::map<std::string, std::string> before;
        for (const std::string& name : row.untouched) before[name] = machine->ReadData(name);

        const RefreshOutcome outcome = host.Refresh(*database);
        EXPECT_EQ(outcome.result, S_OK);
        ExpectPassLines(outcome, /*commitFails=*/false, /*addingFails=*/false);
        if (row.line) {
            EXPECT_GE(outcome.Count(row.line), 1u);
        }
        std::vector<uint32_t> entered;
        for (const auto& board : EnteredSerials(*database)) entered.push_back(board.first);
        EXPECT_EQ(entered, row.entered);
        // No two boards of a pass share an interface name.
        std::set<std::string> names;
        for (const EnteredBoard& board : EnteredBoards(*database)) {
            const std::string name = board.name.substr(board.name.rfind(" : ") + 3);
            EXPECT_TRUE(names.insert(name).second) << name << " twice";
        }
        if (row.file) {
            EXPECT_EQ(machine->ReadData(row.file), row.content) << "a file that does not read was changed";
        }

        for (const auto& [name, text] : before) EXPECT_EQ(machine->ReadData(name), text) << name;
        if (std::find(mapKept.begin(), mapKept.end(), row.name) != mapKept.end()) {
            EXPECT_EQ(machine->Registry(), startRegistry);
        }

        // The input mended; the registry and the files as the pass left them.
        // Every board comes back under the name it had: no fault of the
        // board list costs a board its name.
        machine->SetBoards(Boards());
        if (row.file) machine->WriteData(row.file, original);
        if (!row.mend.empty()) {
            std::string error;
            ASSERT_TRUE(kru::launch::ImportRegistryText("REGEDIT4\n\n" + row.mend, error)) << error;
        }
        const uint32_t last = LastObjectNumber(*database);
        ExpectRecoveryEntersEveryBoard(*database);
        EXPECT_EQ(EnteredBoards(*database, last), settled);
        if (row.registry.empty()) {
            EXPECT_EQ(machine->Registry(), startRegistry);
        }
        if (HasFatalFailure()) return;
    }
}

}  // namespace
