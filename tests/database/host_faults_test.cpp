// Fault injection, the call record, the reference count, error information
// and the knobs for a less capable host.
#include <functional>
#include <stdexcept>

#include "host_test_support.h"

namespace kru::test {
namespace {

using kru::host::Call;
using kru::host::Fault;
using kru::host::ParseFault;

// A fault text reads method, then @ and which call, then = and the result. The result may be
// hexadecimal, signed or unsigned decimal, or a known name, and all of them come down to the same
// 32 bits.
TEST(FaultText, ParsesEveryFormOfCallAndResult) {
    struct Row {
        const char* text;
        const char* method;
        // Counts from 1. The value 0 stands for the star, meaning every call, which is why a text
        // with @0 is refused in the next test.
        unsigned nth;
        // Held as unsigned bits so that the spellings can be compared. For example -2147024809 is
        // 4294967296 - 2147024809 = 2147942487, which is 0x80070057.
        uint32_t hr;
    };
    const Row rows[] = {
        {"IkruObject::SetU32@2=0x80004005", "IkruObject::SetU32", 2, 0x80004005},
        {"IkruConfiguration::Commit@*=0x8007000e", "IkruConfiguration::Commit", 0, 0x8007000E},
        {"IkruEnumID::Next@1=1", "IkruEnumID::Next", 1, 1},
        {"IkruQuery::AddI32Term@10=-2147024809", "IkruQuery::AddI32Term", 10, 0x80070057},
        {"IkruObject::GetReferenceArray@3=2147942414", "IkruObject::GetReferenceArray", 3, 0x8007000E},
        {"IkruObject::SetString@1=E_FAIL", "IkruObject::SetString", 1, 0x80004005},
        {"IkruConfiguration::CreateInstance@*=E_OUTOFMEMORY", "IkruConfiguration::CreateInstance", 0, 0x8007000E},
        {"IkruObject::Commit@4=E_INVALIDARG", "IkruObject::Commit", 4, 0x80070057},
        {"IkruEnumID::Next@2=S_FALSE", "IkruEnumID::Next", 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const Fault fault = ParseFault(row.text);
        EXPECT_EQ(fault.method, row.method);
        EXPECT_EQ(fault.nth, row.nth);
        EXPECT_EQ(static_cast<uint32_t>(fault.hr), row.hr);
    }
}

TEST(FaultText, RefusesMalformedTextsWithAReason) {
    struct Row {
        const char* text;
        // Part of the reason given. In the text that ends in =1@1 both signs are present, yet the
        // reason is a missing '=', because only one behind the '@' counts. The value 0x180004005
        // needs 33 bits, and 4294967296 is 2^32, the first decimal too large.
        const char* mention;
    };
    const Row rows[] = {
        {"", "no '@'"},
        {"IkruObject::SetU32", "no '@'"},
        {"IkruObject::SetU32@1", "no '='"},
        {"IkruObject::SetU32=1@1", "no '='"},
        {"IkruObject::SetU33@1=1", "no method"},
        {"SetU32@1=1", "no method"},
        {"IkruObject::SetU32@0=1", "from 1"},
        {"IkruObject::SetU32@=1", "not a number"},
        {"IkruObject::SetU32@x=1", "not a number"},
        {"IkruObject::SetU32@1=", "result"},
        {"IkruObject::SetU32@1=E_FAL", "E_OUTOFMEMORY"},  // a misspelt name: the names it knows
        {"IkruObject::SetU32@1=e_fail", "result"},
        {"IkruObject::SetU32@1=E_FAIL ", "result"},
        {"IkruObject::Frob@1=1", "IkruObject::RemoveFromReferenceArray"},  // the methods it has
        {"IkruObject::SetU32@1=0x", "result"},
        {"IkruObject::SetU32@1=0x180004005", "32-bit"},
        {"IkruObject::SetU32@1=4294967296", "32 bits"},
        {"IkruObject::SetU32@1=-", "result"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            ParseFault(row.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(row.mention), std::string::npos) << e.what();
        }
    }
}

using FaultTest = HostTest;

TEST_F(FaultTest, FailsTheNthCallFromWhenAddedWithoutDoingTheWork) {
    KruPtr<IkruObject> object = Create(ChannelObjectType);
    const uint32_t number = db.objects()[0].number;
    ASSERT_EQ(object->SetU32(kTagChannelIndex, 1), S_OK) << "calls before the fault do not count";
    // Counting begins here, so the call above is not the first of the two. The second call from
    // now on fails, and the fault is then spent.
    db.AddFault(ParseFault("IkruObject::SetU32@2=0x80004005"));
    // The loop writes 10, is refused 11, then writes 12 and 13. After the refusal the value must
    // still be 10.
    const HRESULT expected[] = {S_OK, E_FAIL, S_OK, S_OK};
    for (ULONG i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const HRESULT hr = object->SetU32(kTagChannelIndex, 10 + i);
        if (expected[i] == S_OK) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(db.object(number)->u32.at(kTagChannelIndex), 10 + i);
        } else {
            ExpectFailure(hr, E_FAIL, IID_IkruObject, "fault");
            EXPECT_EQ(db.object(number)->u32.at(kTagChannelIndex), 10u) << "the failed call changed nothing";
        }
    }
    EXPECT_EQ(object->SetI32(kTagCreatedByExpert, 1), S_OK) << "other methods are not touched";
}

TEST_F(FaultTest, StarFailsEveryCallAndSuccessCodesStillDoTheWork) {
    db.AddFault(ParseFault("IkruConfiguration::CreateInstance@*=0x8007000E"));
    for (int i = 0; i < 3; ++i) {
        // Set to garbage in each round, so that every failing call has to write the null itself.
        IkruObject* object = Garbage<IkruObject>();
        ExpectFailure(config->CreateInstance(ChannelObjectType, 1, &object), E_OUTOFMEMORY, IID_IkruConfiguration);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_TRUE(db.objects().empty());
    // The star fault does not wear out, so it must be cleared before Create can succeed.
    db.ClearFaults();

    KruPtr<IkruObject> object = Create(ChannelObjectType);
    // A result of 1 is S_FALSE, a success code. Such a fault changes only what the call returns:
    // the value is still stored, unlike with a failure code.
    db.AddFault(ParseFault("IkruObject::SetI32@1=1"));
    // The failures above posted error objects. The thread's slot is emptied so that the check
    // below sees only what this call posts.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(object->SetI32(kTagCreatedByExpert, 1), S_FALSE);
    EXPECT_EQ(db.objects()[0].i32.at(kTagCreatedByExpert), 1);
    EXPECT_FALSE(TakePosted()) << "a success posts no error object";
}

TEST_F(FaultTest, RecordsEveryCallButAddRefAndRelease) {
    KruPtr<IkruObject> board = Create(InterfaceObjectType);
    KruPtr<IkruObject> channel = Create(ChannelObjectType);
    // Drops the two creations from the record, so that the list below starts with the first call
    // made on the board.
    db.ClearCalls();
    board->AddRef();
    board->Release();
    ASSERT_EQ(board->SetU32(kTagSerialNumber, 5), S_OK);
    ASSERT_EQ(board->SetString(kTagDisplayName, reinterpret_cast<LPCWSTR>(u"img0 \u00e9")), S_OK);
    // This tag takes an unsigned value, as the SetU32 call above shows, so the signed setter
    // refuses it. The refused call is wanted in the record as well, with its arguments and its
    // result.
    EXPECT_EQ(board->SetI32(kTagSerialNumber, -3), E_INVALIDARG);
    ASSERT_EQ(board->AddToReferenceArray(kTagReferences, channel.get()), S_OK);
    KruPtr<ISupportErrorInfo> support;
    ASSERT_EQ(board->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(support.put())), S_OK);
    EXPECT_EQ(board->Reserved4(), E_NOTIMPL);
    KruPtr<IUnknown> result;
    ASSERT_EQ(config->Commit(0, result.put()), S_OK);

    // The second field is the number of the object called, with 0 for the configuration. The board
    // is 1 and its hardware object takes 2, so the channel appears as 3. Texts are recorded in
    // UTF-8, which turns the accented letter into two bytes.
    const std::vector<Call> want = {
        {"IkruObject::SetU32", 1, "tag=0x58C00010 value=5", S_OK},
        {"IkruObject::SetString", 1, "tag=0xB8C0000B text=\"img0 \xC3\xA9\"", S_OK},
        {"IkruObject::SetI32", 1, "tag=0x58C00010 value=-3", E_INVALIDARG},
        {"IkruObject::AddToReferenceArray", 1, "tag=0xEEC0000C object=3", S_OK},
        {"IkruObject::QueryInterface", 1, "iid={DF0B3D60-548F-101B-8E65-08002B2BD119}", S_OK},
        {"IkruObject::Reserved4", 1, "", E_NOTIMPL},
        {"IkruConfiguration::Commit", 0, "flags=0", S_OK},
    };
    const std::vector<Call>& got = db.calls();
    // Stops the test when the counts differ, since the loop indexes both lists by the length of
    // want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].method, want[i].method);
        EXPECT_EQ(got[i].object, want[i].object);
        EXPECT_EQ(got[i].arguments, want[i].arguments);
        EXPECT_EQ(got[i].result, want[i].result);
    }
    // Recording is turned off before the list is cleared, so that an empty list after another call
    // can only mean the call was not recorded.
    db.options().recordCalls = false;
    db.ClearCalls();
    ASSERT_EQ(board->SetU32(kTagSerialNumber, 6), S_OK);
    EXPECT_TRUE(db.calls().empty());
}

TEST_F(FaultTest, CountsReferencesTheClientOwes) {
    // This test ends on purpose with a count of -1, so the fixture must not ask for a balanced
    // one.
    expectBalanced = false;
    EXPECT_EQ(db.outstandingReferences(), 0) << "configuration() is lent";
    config->AddRef();
    EXPECT_EQ(db.outstandingReferences(), 1);
    config->Release();
    IkruObject* object = nullptr;
    ASSERT_EQ(config->CreateInstance(InterfaceObjectType, 1, &object), S_OK);
    IkruObject* hardware = nullptr;
    ASSERT_EQ(object->GetReference(kTagHardware, &hardware), S_OK);
    IkruQuery* query = nullptr;
    ASSERT_EQ(config->CreateObjectQuery(InterfaceObjectType, 1, 0, &query), S_OK);
    // One each for the object, its hardware object and the query. The references the client holds
    // are counted, whichever call handed them out.
    EXPECT_EQ(db.outstandingReferences(), 3);
    query->Release();
    hardware->Release();
    EXPECT_EQ(db.outstandingReferences(), 1) << "one leak shows";
    object->Release();
    EXPECT_EQ(db.outstandingReferences(), 0);
    // The client owes nothing at this point, so this call is valid only because the database
    // itself keeps the object alive. The two entries counted at the end are the interface object
    // and its hardware object.
    object->Release();
    EXPECT_EQ(db.outstandingReferences(), -1) << "a Release too many shows, and does not free the object";
    EXPECT_EQ(db.objects().size(), 2u);
}

TEST_F(FaultTest, EveryObjectAnswersItsInterfacesAndErrorInfo) {
    KruPtr<IkruObject> object = Create(ChannelObjectType);
    KruPtr<IkruQuery> query;
    ASSERT_EQ(config->CreateObjectQuery(ChannelObjectType, 1, 0, query.put()), S_OK);
    KruPtr<IkruEnumID> ids;
    ASSERT_EQ(config->EnumObjects(query.get(), ids.put()), S_OK);
    struct Row {
        const char* name;
        IUnknown* pointer;
        IID iid;
    };
    // The four kinds of object a client can hold, each with its own interface id, so that one loop
    // asks the same of all of them.
    const Row rows[] = {
        {"configuration", config, IID_IkruConfiguration},
        {"object", object.get(), IID_IkruObject},
        {"query", query.get(), IID_IkruQuery},
        {"enumerator", ids.get(), IID_IkruEnumID},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KruPtr<IUnknown> unknown, own;
        ASSERT_EQ(row.pointer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.put())), S_OK);
        ASSERT_EQ(row.pointer->QueryInterface(row.iid, reinterpret_cast<void**>(own.put())), S_OK);
        // COM requires that asking for IUnknown gives the same pointer each time, since clients
        // compare those pointers to tell whether two interfaces belong to one object.
        EXPECT_EQ(unknown.get(), row.pointer);
        EXPECT_EQ(own.get(), row.pointer);
        KruPtr<ISupportErrorInfo> support;
        ASSERT_EQ(row.pointer->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(support.put())), S_OK);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(row.iid), S_OK);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IErrorInfo), S_FALSE);
        KruPtr<IUnknown> back;
        // Goes back from the error info interface to IUnknown. It must arrive at the pointer it
        // started from, even if that interface is served by a separate part of the object.
        ASSERT_EQ(support->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(back.put())), S_OK);
        EXPECT_EQ(back.get(), row.pointer) << "one identity";
        // A refused QueryInterface must set the out pointer to null, or a client that releases
        // whatever it finds there would release garbage.
        void* none = Garbage<void>();
        EXPECT_EQ(row.pointer->QueryInterface(IID_IErrorInfo, &none), E_NOINTERFACE);
        EXPECT_EQ(none, nullptr);
        EXPECT_FALSE(TakePosted()) << "QueryInterface posts no error object";
        EXPECT_EQ(row.pointer->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    }
}

TEST_F(FaultTest, PlaceholderSlotsAreNotImplemented) {
    KruPtr<IkruObject> object = Create(ChannelObjectType);
    struct Row {
        const char* name;
        // Wrapped as a function so that the call happens inside the loop, under its trace. The
        // lambdas capture by reference, so object must outlive the table.
        std::function<HRESULT()> call;
        IID iid;
    };
    const Row rows[] = {
        {"configuration 3", [&] { return config->Reserved3(); }, IID_IkruConfiguration},
        {"configuration 16", [&] { return config->Reserved16(); }, IID_IkruConfiguration},
        {"configuration 29", [&] { return config->Reserved29(); }, IID_IkruConfiguration},
        {"object 4", [&] { return object->Reserved4(); }, IID_IkruObject},
        {"object 28", [&] { return object->Reserved28(); }, IID_IkruObject},
        {"object 34", [&] { return object->Reserved34(); }, IID_IkruObject},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectFailure(row.call(), E_NOTIMPL, row.iid, "not implemented");
    }
}

TEST_F(FaultTest, KnobsModelALessCapableHost) {
    KruPtr<IkruObject> object = Create(ChannelObjectType);
    GUID missing{0x12345678, 0, 0, {0}};

    // Each knob up to the last is set back before the next one is tried, so that a result can be
    // laid to one knob alone.
    db.options().postErrorInfo = false;
    SetErrorInfo(0, nullptr);
    // Fails because this tag is a signed one. The result code stays the same with posting turned
    // off, and only the error object is missing.
    EXPECT_EQ(object->SetU32(kTagInterfaceMark, 1), E_INVALIDARG);
    EXPECT_FALSE(TakePosted()) << "no error object when told not to post";
    db.options().postErrorInfo = true;

    db.options().supportsErrorInfoAnswer = S_FALSE;
    KruPtr<ISupportErrorInfo> support;
    ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(support.put())), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IkruObject), S_FALSE);
    // Empties the holder first, so that the refused query below is given a clean pointer and the
    // earlier reference is returned.
    support.reset();
    db.options().supportErrorInfo = false;
    EXPECT_EQ(object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(support.put())), E_NOINTERFACE);
    db.options().supportErrorInfo = true;

    db.options().nullResultObjects = true;
    IUnknown* result = Garbage<IUnknown>();
    // Success with a null result object: the client may not take S_OK as proof that there is
    // something to use or release.
    EXPECT_EQ(object->Commit(&result), S_OK);
    EXPECT_EQ(result, nullptr);
    db.options().nullResultObjects = false;

    // From here on failing calls hand out an object as well. A client that looks only at the
    // result code would leak that reference, and the holders used here release it.
    db.options().outOnFailure = true;
    KruPtr<IkruObject> stray;
    ExpectFailure(config->GetObject(missing, stray.put()), kru::host::E_UNKNOWN_OBJECT, IID_IkruConfiguration);
    ASSERT_TRUE(stray) << "a failing call handed something out";
    // What was handed out can be called, but it belongs to no entry in the database, so using it
    // fails in the way a removed object does.
    ExpectFailure(stray->SetI32(kTagCreatedByExpert, 1), kru::host::E_OBJECT_REMOVED, IID_IkruObject,
                  "not in the database");
    KruPtr<IkruObject> referenced;
    // A channel is asked for a hardware object here, and the fault forces the call to fail. The
    // reference that comes back must not be mistaken for an answer, and the count below shows the
    // channel is still the only object.
    db.AddFault(ParseFault("IkruObject::GetReference@1=0x80004005"));
    EXPECT_EQ(object->GetReference(kTagHardware, referenced.put()), E_FAIL);
    EXPECT_TRUE(referenced);
    EXPECT_EQ(db.objects().size(), 1u) << "nothing was added to the database";
}

}  // namespace
}  // namespace kru::test
