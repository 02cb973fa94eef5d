// Shared pieces of the host's tests: reading back the error object a failed
// call posted, a fresh folder per test, and a fixture with one database.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "explorer/database/database.h"
#include "explorer/database/text_format.h"
#include "hostdb/kru_ptr.h"

namespace kru::test {

// What the thread's error object says; taking it clears it.
struct Posted {
    GUID iid{};
    std::string description;
    std::string source;
    std::string helpFile;
    DWORD context = 0;
};
std::optional<Posted> TakePosted();

// Pre-filled into out parameters to prove what the host did with them.
template <class T>
T* Garbage() {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(0xdeadbeef));
}

// Expects a failure with `hr` and an error object for `iid` whose
// description names `mention`.
void ExpectFailure(HRESULT got, HRESULT hr, REFIID iid, const std::string& mention = {});

class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    KruPtr<IkruObject> Create(REFGUID type);
    KruPtr<IkruObject> Get(uint32_t number);

    kru::host::Database db;
    IkruConfiguration* config = db.configuration();
    // Tests that leak on purpose clear this.
    bool expectBalanced = true;
};

}  // namespace kru::test
