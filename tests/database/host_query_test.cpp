// Queries by type and I32 terms, and the enumerators they give.
#include <utility>
#include <vector>

#include "host_test_support.h"

namespace kru::test {
namespace {

// Sets up every case a term has to tell apart: a mark of 1, no mark, a mark of 0, a mark of 1 with
// a second property, and a marked object of another type. Everything is made directly in the
// database, so no COM references need releasing.
class QueryTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        marked1 = db.AddObject(InterfaceObjectType);
        db.SetI32(marked1, kTagInterfaceMark, 1);
        unmarked = db.AddObject(InterfaceObjectType);
        markedZero = db.AddObject(InterfaceObjectType);
        db.SetI32(markedZero, kTagInterfaceMark, 0);
        marked2 = db.AddObject(InterfaceObjectType);
        db.SetI32(marked2, kTagInterfaceMark, 1);
        db.SetI32(marked2, kTagCreatedByExpert, 1);
        channel = db.AddObject(ChannelObjectType);
        db.SetI32(channel, kTagInterfaceMark, 1);
    }

    // Builds a query and returns its enumerator. The query is released on return, so the
    // enumerator must not depend on the caller keeping it. Checks use EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    KruPtr<IkruEnumID> Enumerate(REFGUID type, const std::vector<std::pair<KruTag, LONG>>& terms) {
        KruPtr<IkruQuery> query;
        EXPECT_EQ(config->CreateObjectQuery(type, 1, 0, query.put()), S_OK);
        for (const auto& [tag, value] : terms) EXPECT_EQ(query->AddI32Term(tag, value), S_OK);
        KruPtr<IkruEnumID> ids;
        EXPECT_EQ(config->EnumObjects(query.get(), ids.put()), S_OK);
        return ids;
    }

    // Fetches one id at a time until S_FALSE and turns each into a database number, keeping the
    // order. The preset 99 shows that the count is written on the final call too.
    std::vector<uint32_t> Drain(const KruPtr<IkruEnumID>& ids) {
        std::vector<uint32_t> numbers;
        for (;;) {
            GUID id{};
            ULONG fetched = 99;
            const HRESULT hr = ids->Next(1, &id, &fetched);
            if (hr == S_FALSE) {
                EXPECT_EQ(fetched, 0u);
                return numbers;
            }
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(fetched, 1u);
            numbers.push_back(db.objectById(id)->number);
            // Stops the loop if an enumerator keeps delivering ids and never reports its end.
            if (numbers.size() > 100) return numbers;
        }
    }

    uint32_t marked1 = 0, unmarked = 0, markedZero = 0, marked2 = 0, channel = 0;
};

TEST_F(QueryTest, SelectsByTypeAndEveryTermInCreationOrder) {
    struct Row {
        const char* name;
        GUID type;
        std::vector<std::pair<KruTag, LONG>> terms;
        std::vector<uint32_t> expected;
    };
    // Terms are joined by "and": the mark alone selects marked1 and marked2, and adding
    // kTagCreatedByExpert leaves marked2. A term for 0 finds markedZero but not unmarked, so a
    // missing property is not read as 0.
    const Row rows[] = {
        {"the module's query", InterfaceObjectType, {{kTagInterfaceMark, 1}}, {marked1, marked2}},
        {"no term: every object of the type", InterfaceObjectType, {}, {marked1, unmarked, markedZero, marked2}},
        {"value 0 does not match a missing property", InterfaceObjectType, {{kTagInterfaceMark, 0}}, {markedZero}},
        {"two terms", InterfaceObjectType, {{kTagInterfaceMark, 1}, {kTagCreatedByExpert, 1}}, {marked2}},
        {"other type", ChannelObjectType, {{kTagInterfaceMark, 1}}, {channel}},
        {"type with no objects", GUID{1, 2, 3, {4}}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Drain(Enumerate(row.type, row.terms)), row.expected);
    }
}

TEST_F(QueryTest, EnumeratorKeepsWhatWasSelectedAndReportsExhaustion) {
    KruPtr<IkruEnumID> ids = Enumerate(InterfaceObjectType, {{kTagInterfaceMark, 1}});
    // Matches the query in full but is created after EnumObjects, so it must not appear: the
    // selection is fixed when the enumerator is made.
    const uint32_t later = db.AddObject(InterfaceObjectType);
    db.SetI32(later, kTagInterfaceMark, 1);

    GUID batch[3];
    for (auto& id : batch) id = GUID{0xdeadbeef, 0, 0, {0}};
    ULONG fetched = 99;
    // S_FALSE does not mean that nothing came: two ids were delivered here. Callers have to go by
    // the fetched count, and slots beyond it stay untouched.
    EXPECT_EQ(ids->Next(3, batch, &fetched), S_FALSE) << "fewer than asked for";
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(db.objectById(batch[0])->number, marked1);
    EXPECT_EQ(db.objectById(batch[1])->number, marked2);
    EXPECT_EQ(batch[2].Data1, 0xdeadbeefu) << "no object made later";

    GUID id{0xdeadbeef, 0, 0, {0}};
    EXPECT_EQ(ids->Next(1, &id, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(id.Data1, 0xdeadbeefu);
    EXPECT_EQ(ids->Next(1, &id, nullptr), S_FALSE) << "one id needs no count";
    // Without a count a caller asking for two could not tell how many arrived, so null is accepted
    // only for a single id. The arguments are checked even though the enumerator is already
    // exhausted.
    ExpectFailure(ids->Next(2, batch, nullptr), E_POINTER, IID_IkruEnumID);
    ExpectFailure(ids->Next(1, nullptr, &fetched), E_POINTER, IID_IkruEnumID);
}

TEST_F(QueryTest, RejectsWrongArgumentsTermsAndQueries) {
    IkruQuery* query = Garbage<IkruQuery>();
    ExpectFailure(config->CreateObjectQuery(InterfaceObjectType, 0, 0, &query), E_INVALIDARG, IID_IkruConfiguration,
                  "1 and 0");
    EXPECT_EQ(query, nullptr);
    ExpectFailure(config->CreateObjectQuery(InterfaceObjectType, 1, 1, &query), E_INVALIDARG, IID_IkruConfiguration);

    KruPtr<IkruQuery> ours;
    ASSERT_EQ(config->CreateObjectQuery(InterfaceObjectType, 1, 0, ours.put()), S_OK);
    // One tag of each other kind: U32, text, reference array and single reference.
    for (KruTag tag : {kTagSerialNumber, kTagDisplayName, kTagReferences, kTagHardware}) {
        SCOPED_TRACE(kru::host::FormatHex(tag));
        ExpectFailure(ours->AddI32Term(tag, 1), E_INVALIDARG, IID_IkruQuery, kru::host::FormatHex(tag));
    }
    KruPtr<IkruEnumID> ids;
    ASSERT_EQ(config->EnumObjects(ours.get(), ids.put()), S_OK);
    // All four interface objects come back, so the query stays usable after refused terms and
    // behaves as if they had never been added.
    EXPECT_EQ(Drain(ids).size(), 4u) << "rejected terms narrow nothing";

    kru::host::Database other;
    KruPtr<IkruQuery> foreign;
    ASSERT_EQ(other.configuration()->CreateObjectQuery(InterfaceObjectType, 1, 0, foreign.put()), S_OK);
    IkruEnumID* none = Garbage<IkruEnumID>();
    // A query belongs to the database that created it and is refused by another, even when its
    // type and arguments would be valid there.
    ExpectFailure(config->EnumObjects(foreign.get(), &none), E_INVALIDARG, IID_IkruConfiguration, "query");
    EXPECT_EQ(none, nullptr);
    ExpectFailure(config->EnumObjects(nullptr, &none), E_POINTER, IID_IkruConfiguration);
}

TEST_F(QueryTest, RemovedObjectsAreNotSelected) {
    db.RemoveObject(marked1);
    // Both marked1 and marked2 matched before. The removed one drops out of any query made
    // afterwards.
    EXPECT_EQ(Drain(Enumerate(InterfaceObjectType, {{kTagInterfaceMark, 1}})), std::vector<uint32_t>{marked2});
}

}  // namespace
}  // namespace kru::test
