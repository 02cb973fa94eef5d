// The configuration snapshot: its order, its first-insertion rule, and what
// a failure inside the enumeration leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "boards/configuration_snapshot.h"
#include "boards/model_table.h"
#include "board_machine.h"
#include "boards/take_configuration_snapshot.h"

using kru::test::BoardEntry;
using kru::test::BoardMachine;

// The replaced operators pair malloc with free on purpose; the compiler sees
// them inlined into library code and cannot tell.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Test seam: every allocation of the process passes through here, so a test
// can make the n-th allocation from now fail with std::bad_alloc.
namespace {
long g_allocations = 0;
long g_failAt = 0;  // 0: never fail
}  // namespace

void* operator new(std::size_t size) {
    if (g_failAt != 0 && ++g_allocations == g_failAt) throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
// The drivers allocate with the nothrow form; it must draw from the same
// heap as the delete above, or a sanitizer runtime's own form pairs with our
// free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

BoardEntry Board(uint32_t serial, uint32_t code, uint32_t revision = 1) {
    return {serial, ModelPciId(code), revision, ""};
}

std::vector<uint32_t> Keys(const ConfigurationSnapshot& snapshot) {
    std::vector<uint32_t> keys;
    for (const auto& entry : snapshot) {
        EXPECT_EQ(entry.first, entry.second.serialNumber);
        keys.push_back(entry.first);
    }
    return keys;
}

BoardRecord Stale() {
    BoardRecord record;
    record.serialNumber = 0x7777;
    record.interfaceName = "stale";
    return record;
}

TEST(ConfigurationSnapshotTest, SignedOrderAndFirstInsertionKept) {
    ConfigurationSnapshot snapshot;
    for (uint32_t serial : {5u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        BoardRecord record;
        record.serialNumber = serial;
        snapshot.emplace(serial, record);
    }
    EXPECT_EQ((std::vector<uint32_t>{0x80000000u, 0xFFFFFFFFu, 5u, 0x7FFFFFFFu}), Keys(snapshot));

    BoardRecord later;
    later.serialNumber = 5;
    later.revision = 9;
    snapshot.insert({5u, later});
    EXPECT_EQ(0u, snapshot.at(5).revision);
}

class TakeConfigurationSnapshotTest : public ::testing::Test {
protected:
    HRESULT Take(ConfigurationSnapshot& snapshot) { return TakeConfigurationSnapshot(snapshot); }
};

TEST_F(TakeConfigurationSnapshotTest, WalkOrderOfSerialNumbers) {
    BoardMachine machine;
    machine.SetBoards({Board(5, 7), Board(0x7FFFFFFFu, 7), Board(0x80000000u, 7)});
    machine.SetMap({});
    ConfigurationSnapshot snapshot{{0x7777u, Stale()}};
    ASSERT_EQ(S_OK, Take(snapshot));
    EXPECT_EQ((std::vector<uint32_t>{0x80000000u, 5u, 0x7FFFFFFFu}), Keys(snapshot));
    // The names follow board order, not snapshot order.
    EXPECT_EQ("img0", snapshot.at(5).interfaceName);
    EXPECT_EQ("img1", snapshot.at(0x7FFFFFFFu).interfaceName);
    EXPECT_EQ("img2", snapshot.at(0x80000000u).interfaceName);
    EXPECT_EQ(ModelPciId(7), snapshot.at(5).pciId);
    EXPECT_EQ(7u, snapshot.at(5).modelCode);
    EXPECT_EQ(0x10u, snapshot.at(5).interfaceType);
}

TEST_F(TakeConfigurationSnapshotTest, SerialReportedTwiceKeepsTheLowerBoardIndex) {
    BoardMachine machine;
    machine.SetBoards({Board(5, 7, 1), Board(5, 8, 2)});
    ConfigurationSnapshot snapshot;
    ASSERT_EQ(S_OK, Take(snapshot));
    ASSERT_EQ(1u, snapshot.size());
    EXPECT_EQ(1u, snapshot.at(5).revision);
    EXPECT_EQ(7u, snapshot.at(5).modelCode);
}

TEST_F(TakeConfigurationSnapshotTest, NoBoardsGivesAnEmptySnapshot) {
    BoardMachine machine;
    ConfigurationSnapshot snapshot{{0x7777u, Stale()}};
    EXPECT_EQ(S_OK, Take(snapshot));
    EXPECT_TRUE(snapshot.empty());
}

// Every allocation of a pass in turn fails: the operation always returns
// normally, the entries handed in are always gone, and a failure leaves at
// most what was inserted before it.
TEST_F(TakeConfigurationSnapshotTest, FailedAllocationAnywhere) {
    const std::vector<BoardEntry> boards = {Board(5, 7), Board(6, 7)};
    long total = 0;
    {
        BoardMachine machine;
        machine.SetBoards(boards);
        machine.SetMap({});
        ConfigurationSnapshot snapshot;
        g_allocations = 0;
        g_failAt = -1;  // count, never reached
        const HRESULT result = Take(snapshot);
        total = g_allocations;
        g_failAt = 0;
        ASSERT_EQ(S_OK, result);
        ASSERT_EQ(2u, snapshot.size());
    }
    ASSERT_GT(total, 0);

    bool emptyFailure = false, partialFailure = false;
    for (long failAt = 1; failAt <= total; ++failAt) {
        SCOPED_TRACE("allocation " + std::to_string(failAt) + " of " + std::to_string(total));
        BoardMachine machine;
        machine.SetBoards(boards);
        machine.SetMap({});
        ConfigurationSnapshot snapshot{{0x7777u, Stale()}};
        g_allocations = 0;
        g_failAt = failAt;
        const HRESULT result = Take(snapshot);
        g_failAt = 0;
        EXPECT_TRUE(result == S_OK || result == E_FAIL) << std::hex << result;
        EXPECT_EQ(0u, snapshot.count(0x7777u));
        if (result == E_FAIL) {
            EXPECT_LT(snapshot.size(), 2u);
            emptyFailure = emptyFailure || snapshot.empty();
            partialFailure = partialFailure || snapshot.size() == 1;
        }
    }
    EXPECT_TRUE(emptyFailure) << "no failure inside the enumeration was seen";
    EXPECT_TRUE(partialFailure) << "no failure between two insertions was seen";
}

}  // namespace
