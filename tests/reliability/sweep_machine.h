// The machine every fault sweep runs on: four boards (two with four
// channels, two with one), three of them known to the driver's map with
// their interface files, one new, over a database holding an earlier pass.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "refresh_machine.h"

namespace kru::test {

class SweepMachine : public ::testing::Test {
protected:
    static const std::vector<MachineBoard>& Boards();

    // Two unfailing passes (the second one settles the names the first gave
    // new boards), then the machine and the database are kept as the start
    // of every run.
    void SetUp() override;

    // A run from the kept start: the machine restored and the database of
    // the earlier pass opened afresh.
    std::unique_ptr<kru::host::Database> StartRun();

    // The promises of every pass that returns: the four lines in order (the
    // closing one only after a good commit), the failure line only when
    // the adding stage failed, every host reference back.
    static void ExpectPassLines(const RefreshOutcome& outcome, bool commitFails, bool addingFails);

    // A pass without faults on what the run left: it succeeds and enters
    // every board with its channels, and the database then holds nothing
    // else (Leftovers). Returns the interface objects of earlier passes that
    // it could not remove.
    std::vector<EnteredBoard> ExpectRecoveryEntersEveryBoard(kru::host::Database& database);

    RefreshHost host;
    std::unique_ptr<RefreshMachine> machine;
    std::string earlierDocument;
    std::vector<EnteredBoard> settled;  // what the unfailing pass enters
};

}  // namespace kru::test
