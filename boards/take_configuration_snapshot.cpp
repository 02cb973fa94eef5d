#include "boards/board_configuration.h"
#include "expert/resource_expert.h"

HRESULT ResourceExpert::TakeConfigurationSnapshot(ConfigurationSnapshot& snapshot) {
    HRESULT result = S_OK;
    // Whatever the enumeration raises ends only this snapshot: the pass goes
    // on to its closing commit.
    try {
        snapshot.clear();
        const BoardConfiguration configuration;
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
