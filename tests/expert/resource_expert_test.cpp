// The expert object and its creation, in process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "expert/resource_expert.h"
#include "expert/resource_expert_interface.h"
#include "tests/hostdb/fake_host.h"

// Drives the expert through its creation function and its interface, with mock databases in place
// of the host's. The first tests check which class the function accepts and what it does to the
// output; the next ones follow the reference count through queries and releases. RefreshTest then
// covers the order in which Refresh checks its arguments, and that the expert holds a database
// without counting a reference on it. A new expert starts with one reference, so a test must
// balance what it adds, and the last Release answers 0.
extern "C" HRESULT KRU_CALL kruCreateResourceExpert(CLSID classId, IkruResourceExpert** expert);

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

// A marker that is compared but not dereferenced. Being neither null nor a real object, it tells
// an output left alone from one that was cleared.
IkruResourceExpert* const kUntouched = reinterpret_cast<IkruResourceExpert*>(0xdeadbeef);

// The caller owns the one reference returned. A failed creation is only noted here and null comes
// back, so callers that use the pointer directly assert on it first.
IkruResourceExpert* Create() {
    IkruResourceExpert* expert = nullptr;
    EXPECT_EQ(S_OK, kruCreateResourceExpert(CLSID_ResourceExpert, &expert));
    return expert;
}

TEST(CreateResourceExpert, RefusesAnyOtherClassAndLeavesTheOutputAlone) {
    // One bit is flipped in each of the 16 bytes in turn, so a comparison that skips any part of
    // the class id is caught.
    for (int byte = 0; byte < 16; ++byte) {
        SCOPED_TRACE(byte);
        CLSID changed = CLSID_ResourceExpert;
        reinterpret_cast<unsigned char*>(&changed)[byte] ^= 0x01;
        IkruResourceExpert* expert = kUntouched;
        EXPECT_EQ(E_FAIL, kruCreateResourceExpert(changed, &expert));
        EXPECT_EQ(kUntouched, expert);
    }
    // A genuine id, but of the interface and not of the class, is refused as well.
    IkruResourceExpert* expert = kUntouched;
    EXPECT_EQ(E_FAIL, kruCreateResourceExpert(IID_IkruResourceExpert, &expert));
    EXPECT_EQ(kUntouched, expert);
}

TEST(CreateResourceExpert, NullOutputIsEPointer) {
    EXPECT_EQ(E_POINTER, kruCreateResourceExpert(CLSID_ResourceExpert, nullptr));
}

TEST(ResourceExpertObject, CountsReferencesAndDestroysOnTheLast) {
    IkruResourceExpert* expert = Create();
    ASSERT_NE(nullptr, expert);
    EXPECT_EQ(2u, expert->AddRef());
    EXPECT_EQ(1u, expert->Release());
    EXPECT_EQ(0u, expert->Release());
}

TEST(ResourceExpertObject, QueryInterface) {
    IkruResourceExpert* expert = Create();
    ASSERT_NE(nullptr, expert);
    void* unknown = kUntouched;
    void* same = kUntouched;
    EXPECT_EQ(S_OK, expert->QueryInterface(IID_IUnknown, &unknown));
    EXPECT_EQ(S_OK, expert->QueryInterface(IID_IkruResourceExpert, &same));
    EXPECT_EQ(static_cast<void*>(expert), unknown);
    EXPECT_EQ(unknown, same);

    for (const IID& other : {IID_IkruObject, IID_ISupportErrorInfo, IID_IErrorInfo}) {
        void* none = kUntouched;
        EXPECT_EQ(E_NOINTERFACE, expert->QueryInterface(other, &none));
        // Unlike the creation function, a refused query must overwrite the output with null.
        EXPECT_EQ(nullptr, none);
    }
    EXPECT_EQ(E_POINTER, expert->QueryInterface(IID_IUnknown, nullptr));
    // One from creation, two from the successful queries and one from this AddRef make 4; the
    // refused queries added nothing.
    EXPECT_EQ(4u, expert->AddRef()) << "each successful query added one";
    for (ULONG left : {3u, 2u, 1u, 0u}) EXPECT_EQ(left, expert->Release());
}

TEST(ResourceExpertObject, NotificationSlotsAnswerSOk) {
    IkruResourceExpert* expert = Create();
    ASSERT_NE(nullptr, expert);
    EXPECT_EQ(S_OK, expert->Notify4(7));
    EXPECT_EQ(S_OK, expert->Notify5(7, 8));
    EXPECT_EQ(S_OK, expert->Notify6(7, 8));
    EXPECT_EQ(S_OK, expert->Notify7(7, 8, 9));
    EXPECT_EQ(0u, expert->Release());
}

class RefreshTest : public ::testing::Test {
protected:
    void SetUp() override { expert = Create(); }
    void TearDown() override {
        // A test that has released the expert itself sets the pointer to null, so that it is not
        // released twice.
        if (expert != nullptr) {
            EXPECT_EQ(0u, expert->Release());
        }
        EXPECT_EQ(1u, database.refs.count()) << "the expert borrows the database";
        EXPECT_EQ(1u, spare.refs.count());
    }

    IkruResourceExpert* expert = nullptr;
    NiceMock<kru::test::MockConfiguration> database;
    NiceMock<kru::test::MockConfiguration> spare;
    int target = 0;
};

TEST_F(RefreshTest, ChecksKindThenTargetThenDatabase) {
    struct Row {
        const char* name;
        LONG kind;
        bool withTarget;
        bool withDatabase;
        HRESULT expected;
    };
    // The rows pin down which check wins. Kinds other than 1 answer S_OK even with a null target;
    // for kind 1 a null target gives E_INVALIDARG whether or not there is a database, and the
    // missing database counts only once the target is there.
    const Row rows[] = {
        {"kind 0, null target", 0, false, false, S_OK},
        {"kind 2, null target", 2, false, true, S_OK},
        {"kind -1", -1, true, true, S_OK},
        {"kind 1, null target, no database", 1, false, false, E_INVALIDARG},
        {"kind 1, null target, database", 1, false, true, E_INVALIDARG},
        {"kind 1, no database", 1, true, false, E_FAIL},
    };
    // None of the rows may get as far as the host: each one ends in a check before the pass
    // starts.
    EXPECT_CALL(database, Commit(_, _)).Times(0);
    EXPECT_CALL(database, CreateObjectQuery(_, _, _, _)).Times(0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(S_OK, expert->SetConfiguration(row.withDatabase ? database.get() : nullptr, 0));
        EXPECT_EQ(row.expected, expert->Refresh(row.withTarget ? &target : nullptr, row.kind));
    }
}

TEST_F(RefreshTest, SetConfigurationNeitherAddsNorReleases) {
    EXPECT_EQ(S_OK, expert->SetConfiguration(database.get(), 123));
    EXPECT_EQ(1u, database.refs.count());
    EXPECT_EQ(S_OK, expert->SetConfiguration(spare.get(), -1));
    EXPECT_EQ(1u, database.refs.count()) << "the earlier database is not released";
    EXPECT_EQ(0u, expert->Release());
    expert = nullptr;
    EXPECT_EQ(1u, spare.refs.count()) << "destruction leaves the current database alone";
}

// The pass runs on whatever database is stored; a failed closing commit is
// E_FAIL, not the host's code.
TEST_F(RefreshTest, AFailedClosingCommitIsEFail) {
    const HRESULT hostCode = static_cast<HRESULT>(0x80040777);
    // The expected first argument is 0, and WillOnce also demands that the commit is reached
    // exactly once.
    EXPECT_CALL(database, Commit(0, _)).WillOnce(Return(hostCode));
    expert->SetConfiguration(database.get(), 0);
    EXPECT_EQ(E_FAIL, expert->Refresh(&target, 1));
}

}  // namespace
