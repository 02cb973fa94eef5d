// The checked host operations: each calls its method, passes the out value
// on, and turns a failure into a CkruException naming the method.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "hostdb/checked.h"
#include "tests/hostdb/wide_text.h"
#include "tests/hostdb/error_info.h"
#include "tests/hostdb/fake_host.h"

using ::testing::_;
using ::testing::DoAll;
using ::testing::Eq;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;
using kru::test::HandOut;
using kru::test::W;

namespace {

const GUID kTypeId = {0xAABBCCDD, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
const HRESULT kMethodFailure = static_cast<HRESULT>(0x80040155);

class CheckedCalls : public ::testing::Test {
public:
    void SetUp() override { kru::test::TakePostedError(); }
    void TearDown() override {
        // The holders let go first, so that the counts below are down to the one reference each
        // mock has of its own. A higher count means that a wrapper leaked a reference, a lower one
        // that it released too often.
        databaseHolder.reset();
        objectHolder.reset();
        queryHolder.reset();
        EXPECT_EQ(1u, database.refs.count());
        EXPECT_EQ(1u, object.refs.count());
        EXPECT_EQ(1u, query.refs.count());
        EXPECT_EQ(1u, enumerator.refs.count());
        EXPECT_EQ(1u, other.refs.count());
        EXPECT_EQ(1u, unknown.refs.count());
        kru::test::TakePostedError();
    }

    // Public: the table's rows reach them.
    NiceMock<kru::test::MockConfiguration> database;
    NiceMock<kru::test::MockObject> object;
    NiceMock<kru::test::MockObject> other;
    NiceMock<kru::test::MockQuery> query;
    NiceMock<kru::test::MockEnum> enumerator;
    kru::test::CountedUnknown unknown;
    // The holders add a reference of their own, so the held mocks stand at 2 during a test. They
    // are declared after the mocks and therefore destroyed before them.
    KruPtr<IkruConfiguration> databaseHolder{database.get()};
    KruPtr<IkruObject> objectHolder{object.get()};
    KruPtr<IkruQuery> queryHolder{query.get()};
};

// One row per checked operation: how to make its host method answer
// `result` (handing out an out value where it has one), how to call it, and
// whether the out value it returned is the one handed out.
struct Row {
    // Compared letter for letter with what() of the exception, so it must match the name the
    // wrapper passes on.
    const char* method;
    // Sets an expectation that is good for one call, so it must run again before every call.
    std::function<void(CheckedCalls&, HRESULT)> arrange;
    // True if the out value came through; operations that return nothing answer true once they are
    // back.
    std::function<bool(CheckedCalls&)> call;
};

// The rows capture nothing of the fixture and get it as a parameter, so one table serves every
// test built on this class.
class CheckedCallsTable : public CheckedCalls {
protected:
    std::vector<Row> Rows() {
        return {
            {"IkruConfiguration::CreateObjectQuery",
             [](CheckedCalls& t, HRESULT r) {
                 // The literal arguments double as a check that the wrapper passes them on
                 // unchanged and in order.
                 EXPECT_CALL(t.database, CreateObjectQuery(Eq(kTypeId), 1, 0, _))
                     .WillOnce(HandOut<IkruQuery, IkruQuery>(t.query.get(), r));
             },
             [](CheckedCalls& t) {
                 // The returned holder is a temporary: it gives its reference back at the end of
                 // this statement, after the addresses are compared.
                 return checked::CreateObjectQuery(t.databaseHolder, kTypeId, 1, 0).get() == t.query.get();
             }},
            {"IkruConfiguration::Commit",
             [](CheckedCalls& t, HRESULT r) {
                 EXPECT_CALL(t.database, Commit(0, _)).WillOnce(HandOut<IUnknown, IUnknown>(&t.unknown, r));
             },
             [](CheckedCalls& t) { return checked::Commit(t.databaseHolder, 0).get() == &t.unknown; }},
            {"IkruConfiguration::CreateInstance",
             [](CheckedCalls& t, HRESULT r) {
                 EXPECT_CALL(t.database, CreateInstance(Eq(kTypeId), 1, _))
                     .WillOnce(HandOut<IkruObject, IkruObject>(t.other.get(), r));
             },
             [](CheckedCalls& t) {
                 return checked::CreateInstance(t.databaseHolder, kTypeId, 1).get() == t.other.get();
             }},
            {"IkruConfiguration::RemoveObject",
             [](CheckedCalls& t, HRESULT r) {
                 EXPECT_CALL(t.database, RemoveObject(Eq(kTypeId), _))
                     .WillOnce(HandOut<IUnknown, IUnknown>(&t.unknown, r));
             },
             [](CheckedCalls& t) { return checked::RemoveObject(t.databaseHolder, kTypeId).get() == &t.unknown; }},
            {"IkruConfiguration::EnumObjects",
             [](CheckedCalls& t, HRESULT r) {
                 EXPECT_CALL(t.database, EnumObjects(t.query.get(), _))
                     .WillOnce(HandOut<IkruEnumID, IkruEnumID>(t.enumerator.get(), r));
             },
             [](CheckedCalls& t) {
                 return checked::EnumObjects(t.databaseHolder, t.query.get()).get() == t.enumerator.get();
             }},
            {"IkruQuery::AddI32Term",
             [](CheckedCalls& t, HRESULT r) { EXPECT_CALL(t.query, AddI32Term(0x5AC0000Eu, 1)).WillOnce(Return(r)); },
             [](CheckedCalls& t) {
                 checked::AddI32Term(t.queryHolder, 0x5AC0000E, 1);
                 return true;
             }},
            {"IkruObject::GetID",
             [](CheckedCalls& t, HRESULT r) {
                 // An id is a plain value, so there is no reference to balance in this row.
                 EXPECT_CALL(t.object, GetID(_)).WillOnce(DoAll(SetArgPointee<0>(kTypeId), Return(r)));
             },
             [](CheckedCalls& t) { return checked::GetID(t.objectHolder) == kTypeId; }},
            {"IkruObject::Commit",
             [](CheckedCalls& t, HRESULT r) {
                 EXPECT_CALL(t.object, Commit(_)).WillOnce(HandOut<IUnknown, IUnknown>(&t.unknown, r));
             },
             [](CheckedCalls& t) { return checked::Commit(t.objectHolder).get() == &t.unknown; }},
            {"IkruObject::SetI32",
             [](CheckedCalls& t, HRESULT r) { EXPECT_CALL(t.object, SetI32(0x5AC00009u, -7)).WillOnce(Return(r)); },
             [](CheckedCalls& t) {
                 checked::SetI32(t.objectHolder, 0x5AC00009, -7);
                 return true;
             }},
            {"IkruObject::SetU32",
             [](CheckedCalls& t, HRESULT r) {
                 EXPECT_CALL(t.object, SetU32(0x58C00010u, 0xFFFFFFFFu)).WillOnce(Return(r));
             },
             [](CheckedCalls& t) {
                 // The largest 32-bit value shows that nothing is narrowed or clamped on the way
                 // to the host.
                 checked::SetU32(t.objectHolder, 0x58C00010, 0xFFFFFFFFu);
                 return true;
             }},
            {"IkruObject::SetString",
             [](CheckedCalls& t, HRESULT r) {
                 EXPECT_CALL(t.object, SetString(0xB8C0000Bu, _)).WillOnce([r](KruTag, LPCWSTR text) {
                     // Compared by content, because the pointer comes from a temporary string of
                     // the caller.
                     EXPECT_EQ(W(u"img0"), KruWString(text));
                     return r;
                 });
             },
             [](CheckedCalls& t) {
                 // The temporary string lives until the end of this statement, which is long
                 // enough for the call.
                 checked::SetString(t.objectHolder, 0xB8C0000B, W(u"img0").c_str());
                 return true;
             }},
            {"IkruObject::GetReference",
             [](CheckedCalls& t, HRESULT r) {
                 EXPECT_CALL(t.object, GetReference(0x20C00012u, _))
                     .WillOnce(HandOut<IkruObject, IkruObject>(t.other.get(), r));
             },
             [](CheckedCalls& t) { return checked::GetReference(t.objectHolder, 0x20C00012).get() == t.other.get(); }},
            {"IkruObject::GetReferenceArray",
             [](CheckedCalls& t, HRESULT r) {
                 // With a null array and no room, the row checks the count alone; the mock writes
                 // 3 through the last argument.
                 EXPECT_CALL(t.object, GetReferenceArray(0xEEC0000Cu, 0u, nullptr, _))
                     .WillOnce(DoAll(SetArgPointee<3>(3u), Return(r)));
             },
             [](CheckedCalls& t) {
                 // Starts at 0, so that the 3 can have come only through the pointer given to the
                 // wrapper.
                 ULONG count = 0;
                 checked::GetReferenceArray(t.objectHolder, 0xEEC0000C, 0, nullptr, &count);
                 return count == 3;
             }},
            {"IkruObject::AddToReferenceArray",
             [](CheckedCalls& t, HRESULT r) {
                 EXPECT_CALL(t.object, AddToReferenceArray(0xEEC0000Cu, t.other.get())).WillOnce(Return(r));
             },
             [](CheckedCalls& t) {
                 checked::AddToReferenceArray(t.objectHolder, 0xEEC0000C, t.other.get());
                 return true;
             }},
            {"IkruObject::RemoveFromReferenceArray",
             [](CheckedCalls& t, HRESULT r) {
                 EXPECT_CALL(t.object, RemoveFromReferenceArray(0xEEC001A4u, t.other.get())).WillOnce(Return(r));
             },
             [](CheckedCalls& t) {
                 checked::RemoveFromReferenceArray(t.objectHolder, 0xEEC001A4, t.other.get());
                 return true;
             }},
        };
    }
};

TEST_F(CheckedCallsTable, SuccessCodesReturnTheOutValue) {
    for (const Row& row : Rows()) {
        // S_FALSE is 1 and still a success: a wrapper that compared with S_OK instead of testing
        // the sign would throw here.
        for (HRESULT success : {S_OK, S_FALSE}) {
            SCOPED_TRACE(testing::Message() << row.method << " answering " << success);
            row.arrange(*this, success);
            // Stays false if the call throws, so a row cannot pass on a value left from an earlier
            // one.
            bool sameOut = false;
            EXPECT_NO_THROW(sameOut = row.call(*this));
            EXPECT_TRUE(sameOut);
            ::testing::Mock::VerifyAndClearExpectations(&database);
            ::testing::Mock::VerifyAndClearExpectations(&object);
            ::testing::Mock::VerifyAndClearExpectations(&query);
        }
    }
}

// The host hands out a value despite failing: it is released while the
// exception leaves, and the exception carries the posted error object.
TEST_F(CheckedCallsTable, FailureThrowsWithTheMethodAndReleasesTheOutValue) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.method);
        row.arrange(*this, kMethodFailure);
        kru::test::PostError({W(u"refused"), kTypeId, 7, W(u""), W(u"host")});
        try {
            row.call(*this);
            ADD_FAILURE() << "no exception";
        } catch (const CkruException& error) {
            EXPECT_STREQ(row.method, error.what());
            EXPECT_EQ(kMethodFailure, error.hr);
            EXPECT_EQ(W(u"refused"), error.description);
        }
        EXPECT_FALSE(kru::test::TakePostedError()) << "the exception takes the error object";
        ::testing::Mock::VerifyAndClearExpectations(&database);
        ::testing::Mock::VerifyAndClearExpectations(&object);
        ::testing::Mock::VerifyAndClearExpectations(&query);
        EXPECT_EQ(1u, other.refs.count());
        EXPECT_EQ(1u, unknown.refs.count());
        EXPECT_EQ(2u, query.refs.count()) << "the test's and its holder's";
        EXPECT_EQ(1u, enumerator.refs.count());
    }
}

// The error information is asked for on the interface type of the failing
// call.
TEST_F(CheckedCalls, AsksForErrorInformationOnTheFailingInterfaceType) {
    EXPECT_CALL(database, Commit(0, _)).WillOnce(Return(kMethodFailure));
    EXPECT_CALL(database, InterfaceSupportsErrorInfo(Eq(IID_IkruConfiguration))).WillOnce(Return(S_OK));
    EXPECT_THROW(checked::Commit(databaseHolder, 0), CkruException);
    EXPECT_CALL(query, AddI32Term(_, _)).WillOnce(Return(kMethodFailure));
    EXPECT_CALL(query, InterfaceSupportsErrorInfo(Eq(IID_IkruQuery))).WillOnce(Return(S_OK));
    EXPECT_THROW(checked::AddI32Term(queryHolder, 1, 1), CkruException);
    EXPECT_CALL(object, SetI32(_, _)).WillOnce(Return(kMethodFailure));
    EXPECT_CALL(object, InterfaceSupportsErrorInfo(Eq(IID_IkruObject))).WillOnce(Return(S_OK));
    EXPECT_THROW(checked::SetI32(objectHolder, 1, 1), CkruException);
}

// With no object to call, the wrapper itself must supply the failure code, and it still names the
// method as for a failure of the host.
TEST_F(CheckedCalls, AnEmptyHolderFailsWithEPointerInsteadOfCrashing) {
    try {
        checked::SetI32(KruPtr<IkruObject>(), 0x5AC00009, 1);
        ADD_FAILURE() << "no exception";
    } catch (const CkruException& error) {
        EXPECT_EQ(E_POINTER, error.hr);
        EXPECT_STREQ("IkruObject::SetI32", error.what());
    }
    // Commit is overloaded for configurations and objects; the type of the empty holder picks the
    // overload.
    EXPECT_THROW(checked::Commit(KruPtr<IkruConfiguration>(), 0), CkruException);
}

}  // namespace
