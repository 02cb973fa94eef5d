// Load: 50 four-channel boards, a configuration key of 1,000 values and 20
// refreshes in a row through the built module. From the second refresh on
// (the first one prunes the key and names the new boards) the database
// document, the hive and the heap stay the same size.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "refresh_machine.h"

using kru::test::MachineBoard;
using kru::test::RefreshMachine;
using kru::test::RefreshOutcome;
using kru::test::RefreshHost;
using kru::test::EnteredSerials;
using kru::test::LastObjectNumber;

namespace {

constexpr int kBoards = 50;
constexpr int kValues = 1000;
constexpr int kRefreshes = 20;

std::string Seed() {
    std::string seed =
        "REGEDIT4\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT]\n"
        "\"CurrentVersion\"=\"2.1\"\n\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harnwick\\KT-PIXO for Windows 95/NT\\2.1\\Configuration]\n"
        "\"DiagDlg\"=dword:00000001\n\"MaxBufDlg\"=dword:00000000\n\"HistDlg\"=dword:00000000\n"
        "\"RefreshMode\"=\"2\"\n\"HistoLogMode\"=dword:00000003\n\"PropPages\"=\"General\"\n";
    for (int i = 6; i < kValues; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "\"sn %x\"=\"img%d\"\n", 0x70000 + i, 100 + i);
        seed += line;
    }
    seed +=
        "\n[HKEY_CURRENT_USER\\Software\\Harnwick\\Consolux\\UserInterface]\n\"RunResourceExperts\"=dword:00000000\n";
    return seed;
}

// The document's size with its object numbers left out: they only count
// up, so their digits grow by one every power of ten.
long DocumentSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static const std::regex number("\"(number|nextNumber)\": *[0-9]+");
    return in || !text.empty() ? static_cast<long>(std::regex_replace(text, number, "N").size()) : -1;
}

long FileSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<long>(in.tellg()) : -1;
}

long ResidentBytes() {
    long pages = 0;
    long resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

struct Sample {
    long document;
    long hive;
    size_t heap;  // bytes in use
    long resident;
    uint32_t lastNumber;  // the host's highest object number so far
};

TEST(Load, FiftyBoardsTwentyRefreshesStayTheSameSize) {
    RefreshHost host("/dev/null");
    ASSERT_EQ(host.Problem(), "");
    RefreshMachine machine(Seed());
    std::vector<MachineBoard> boards;
    for (int i = 0; i < kBoards; ++i) {
        boards.push_back({static_cast<uint32_t>(0x10000 + i), 0, ""});
        machine.WriteData("img" + std::to_string(i) + ".iid",
                          "[interface]\ntype = 0x1\nserial = 0\n[channel0]\ncamera = area.icd\n");
    }
    machine.WriteData("area.icd", "[camera]\nkind = area\n");
    machine.SetBoards(boards);

    const std::string path = machine.File("database.json");
    auto database = kru::host::Database::Open(path);
    database->options().recordCalls = false;

    std::vector<Sample> samples;
    for (int refresh = 1; refresh <= kRefreshes; ++refresh) {
        const RefreshOutcome outcome = host.Refresh(*database);
        ASSERT_EQ(outcome.result, S_OK) << "refresh " << refresh;
        ASSERT_EQ(outcome.references, 0) << "refresh " << refresh;
        ASSERT_EQ(EnteredSerials(*database).size(), static_cast<size_t>(kBoards));
        samples.push_back({DocumentSize(path), FileSize(machine.HivePath()), mallinfo2().uordblks, ResidentBytes(),
                           LastObjectNumber(*database)});
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE("refresh " + std::to_string(i + 1));
        EXPECT_EQ(database->objects().size(), static_cast<size_t>(kBoards * (1 + 1 + 4)));
        if (i < 1) continue;
        EXPECT_EQ(samples[i].document, samples[1].document);
        EXPECT_EQ(samples[i].hive, samples[1].hive);
        // The stand-in host indexes objects by number, one pointer for every
        // number it ever gave out (a vector that doubles), which is its own
        // growth, not the module's. Beyond that, a leak of one small
        // allocation per board and refresh would exceed the slack.
        if (!KRU_MEMORY_FIGURES) continue;
        const size_t hostIndex = 2 * sizeof(void*) * (samples[i].lastNumber - samples[1].lastNumber);
        EXPECT_LE(samples[i].heap, samples[1].heap + hostIndex + 16 * 1024);
        EXPECT_LE(samples[i].resident, samples[1].resident + 1024 * 1024);
    }
    const Sample& first = samples[1];
    const Sample& last = samples.back();
    std::printf(
        "load: document %ld -> %ld bytes, hive %ld -> %ld bytes, heap %zu -> %zu bytes, "
        "resident %ld -> %ld bytes, host object numbers %u -> %u (refresh 2 -> %d)\n",
        first.document, last.document, first.hive, last.hive, first.heap, last.heap, first.resident, last.resident,
        first.lastNumber, last.lastNumber, kRefreshes);
}

}  // namespace
