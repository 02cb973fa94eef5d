/*
 * Builds one settled four-board machine and lets each run start from the same copy of it. SetUp
 * seeds the registry and the interface files, refreshes twice and keeps the machine's state, the
 * database text and the boards entered. StartRun puts the first two back, so SetUp must have
 * succeeded before it. After a faulted refresh, ExpectPassLines checks the lines it reported, and
 * ExpectRecoveryEntersEveryBoard refreshes again and compares the result with the boards kept.
 */
#include "sweep_machine.h"

#include "tests/support/scratch_folder.h"

namespace kru::test {

namespace {

// Serial 300 has no entry, which makes that board new to the map, while sn 999 belongs to no board
// in Boards() and gives a pass a stale entry to deal with.
const char kSeed[] =
    "REGEDIT4\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT]\n"
    "\"CurrentVersion\"=\"2.1\"\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT\\2.1\\Configuration]\n"
    "\"DiagDlg\"=dword:00000001\n"
    "\"RefreshMode\"=\"2\"\n"
    "\"sn 100\"=\"img0\"\n"
    "\"sn 200\"=\"img1\"\n"
    "\"sn 400\"=\"img3\"\n"
    "\"sn 999\"=\"img7\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\Harnwick\\Consolux\\UserInterface]\n"
    "\"RunResourceExperts\"=dword:00000000\n";

}  // namespace

const std::vector<MachineBoard>& SweepMachine::Boards() {
    static const std::vector<MachineBoard> boards = {
        {0x100, 0, ""},   // four channels, known, its file current
        {0x200, 7, ""},   // one channel, known, its file recording another serial
        {0x300, 2, ""},   // one channel, new
        {0x400, 10, ""},  // four channels, known
    };
    return boards;
}

void SweepMachine::SetUp() {
    ASSERT_EQ(host.Problem(), "");
    machine = std::make_unique<RefreshMachine>(kSeed);
    machine->SetBoards(Boards());
    machine->WriteData("area.icd", "[camera]\nkind = area\n");
    machine->WriteData("line.icd", "[camera]\nkind = line\n");
    machine->WriteData("img0.iid",
                       "[interface]\ntype = 0x1\nserial = 0x100\nserial_copy = 0x100\n"
                       "[channel0]\ncamera = area.icd\n[channel1]\ncamera = line.icd\n[channel3]\ncamera = gone.icd\n");
    machine->WriteData("img1.iid", "[interface]\ntype = 0x10\nserial = 0x999\n[channel0]\ncamera = line.icd\n");
    machine->WriteData("img3.iid", "[interface]\ntype = 0x4\nserial = 0x400\n; kept\n[channel2]\ncamera = area.icd\n");

    kru::host::Database earlier;
    earlier.options().recordCalls = false;
    for (int pass = 0; pass < 2; ++pass) ASSERT_EQ(host.Refresh(earlier).result, S_OK);
    settled = EnteredBoards(earlier);
    ASSERT_EQ(settled.size(), Boards().size());
    // The document is kept as text because a run works on its own run.json, so changes there never
    // reach the next start.
    const std::string path = machine->File("earlier.json");
    earlier.Save(path);
    earlierDocument = kru::launch::ReadWholeFile(path);
    machine->Save();
}

std::unique_ptr<kru::host::Database> SweepMachine::StartRun() {
    machine->Restore();
    const std::string path = machine->File("run.json");
    kru::launch::WriteWholeFile(path, earlierDocument);
    return kru::host::Database::Open(path);
}

void SweepMachine::ExpectPassLines(const RefreshOutcome& outcome, bool commitFails, bool addingFails) {
    EXPECT_EQ(outcome.references, 0);
    EXPECT_EQ(outcome.Count(kStartLine), 1u);
    EXPECT_EQ(outcome.Count(kRemovingLine), 1u);
    EXPECT_EQ(outcome.Count(kAddingLine), 1u);
    EXPECT_EQ(outcome.Count(kAddFailedLine), addingFails ? 1u : 0u);
    EXPECT_EQ(outcome.Count(kFinishedLine), commitFails ? 0u : 1u);
    // front() and back() need at least one line. ASSERT leaves only this function, so a caller
    // that must stop checks HasFatalFailure.
    ASSERT_FALSE(outcome.lines.empty());
    EXPECT_EQ(outcome.lines.front(), kStartLine);
    EXPECT_LT(outcome.Find(kStartLine), outcome.Find(kRemovingLine));
    EXPECT_LT(outcome.Find(kRemovingLine), outcome.Find(kAddingLine));
    if (!commitFails) {
        EXPECT_EQ(outcome.lines.back(), kFinishedLine);
    }
}

std::vector<EnteredBoard> SweepMachine::ExpectRecoveryEntersEveryBoard(kru::host::Database& database) {
    // Faults still set on the database would otherwise hit the recovery pass too.
    database.ClearFaults();
    const uint32_t before = LastObjectNumber(database);
    const RefreshOutcome again = host.Refresh(database);
    EXPECT_EQ(again.result, S_OK);
    EXPECT_EQ(again.references, 0);
    EXPECT_EQ(again.lines.back(), kFinishedLine);
    // Names are left out of the comparison, since a faulted pass may have cost a board its name;
    // serial and channel count must match, in order.
    std::vector<std::pair<uint32_t, size_t>> expected;
    for (const EnteredBoard& board : settled) expected.emplace_back(board.serial, board.channels);
    EXPECT_EQ(EnteredSerials(database, before), expected);
    EXPECT_EQ(Leftovers(database, before), std::vector<std::string>{});
    std::vector<EnteredBoard> stale;
    for (const EnteredBoard& board : EnteredBoards(database)) {
        // With before = 40, object 37 is from an earlier pass and is returned, while object 41 is
        // from this one.
        if (board.number <= before) stale.push_back(board);
    }
    return stale;
}

}  // namespace kru::test
