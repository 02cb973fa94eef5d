#include "boards/take_configuration_snapshot.h"

#include "boards/board_configuration.h"

HRESULT TakeConfigurationSnapshot(ConfigurationSnapshot& snapshot) {
    HRESULT result = S_OK;
    // Whatever the enumeration raises ends only this snapshot: the pass goes
    // on to its closing commit.
    try {
        snapshot.clear();
        const BoardConfiguration configuration = TakeStockOfBoards();
        const std::vector<BoardRecord> records = configuration.GetBoards();
        for (const BoardRecord& record : records) {
            // A serial number reported twice keeps the lower board index.
            snapshot.emplace(record.serialNumber, record);
        }
    } catch (...) {
        result = E_FAIL;
    }
    return result;
}
