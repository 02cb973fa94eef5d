// Objects, typed properties, references, reference arrays, removal and the
// COM rules every host object keeps.
#include <functional>

#include "host_test_support.h"

namespace kru::test {
namespace {

using kru::host::E_FOREIGN_OBJECT;
using kru::host::E_NO_REFERENCE;
using kru::host::E_NOT_IN_ARRAY;
using kru::host::E_OBJECT_REMOVED;
using kru::host::E_UNKNOWN_OBJECT;

using ObjectTest = HostTest;

// Each row works on a new channel object, and creating a channel adds exactly one database object,
// so row i ends up as objects()[i]. The final checks on views[0] to views[2] depend on this: the
// three accepted rows must stay first in the table, in this order.
TEST_F(ObjectTest, EachSetterTakesOnlyTagsOfItsKind) {
    enum Setter { kI32, kU32, kText };
    struct Row {
        const char* name;
        Setter setter;
        KruTag tag;
        bool accepted;
    };
    // clang-format off
    const Row rows[] = {
        {"I32 on I32 tag", kI32, kTagInterfaceMark, true},   {"U32 on U32 tag", kU32, kTagSerialNumber, true},
        {"text on text tag", kText, kTagDisplayName, true},  {"I32 on U32 tag", kI32, kTagSerialNumber, false},
        {"U32 on I32 tag", kU32, kTagCreatedByExpert, false}, {"text on I32 tag", kText, kTagInterfaceMark, false},
        {"I32 on text tag", kI32, kTagDisplayName, false},   {"U32 on reference tag", kU32, kTagHardware, false},
        {"text on array tag", kText, kTagReferences, false}, {"I32 on unknown kind", kI32, 0x12C00001, false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KruPtr<IkruObject> object = Create(ChannelObjectType);
        // The object just created is the last in the list. Its number is kept so that the state
        // can be read from the database itself and not through the COM object under test.
        const uint32_t number = db.objects().back().number;
        HRESULT hr = S_OK;
        switch (row.setter) {
        case kI32: hr = object->SetI32(row.tag, -7); break;
        case kU32: hr = object->SetU32(row.tag, 0xFFFFFFF0u); break;
        case kText: hr = object->SetString(row.tag, reinterpret_cast<LPCWSTR>(u"Kanal \u00e9")); break;
        }
        const kru::host::ObjectView view = *db.object(number);
        // Looks in all three value maps, so a rejected setter that stored its value under another
        // kind would also be noticed.
        const bool stored = view.i32.count(row.tag) + view.u32.count(row.tag) + view.text.count(row.tag) > 0;
        if (row.accepted) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_TRUE(stored);
            EXPECT_FALSE(view.committed);
        } else {
            // The description must name the rejected tag in hex, and no value may be left behind.
            // A refused call has to be free of side effects.
            ExpectFailure(hr, E_INVALIDARG, IID_IkruObject, kru::host::FormatHex(row.tag));
            EXPECT_FALSE(stored);
            // Covers the rows that aim a value setter at a reference tag or an array tag, which
            // must not create an empty entry there.
            EXPECT_TRUE(view.references.empty() && view.reference.empty());
        }
    }
    const std::vector<kru::host::ObjectView> views = db.objects();
    // The values sit at awkward spots of their types: -7 must keep its sign, 0xFFFFFFF0 would turn
    // into -16 if it passed through a signed 32-bit integer and were read as one, and the accented
    // letter needs more than ASCII.
    EXPECT_EQ(views[0].i32.at(kTagInterfaceMark), -7);
    EXPECT_EQ(views[1].u32.at(kTagSerialNumber), 0xFFFFFFF0u);
    EXPECT_EQ(views[2].text.at(kTagDisplayName), u"Kanal \u00e9");
}

TEST_F(ObjectTest, InterfaceObjectsReferenceTheirHardwareObject) {
    KruPtr<IkruObject> board = Create(InterfaceObjectType);
    // One CreateInstance call yields two objects: the interface object first, then the hardware
    // object that its kTagHardware reference points to.
    ASSERT_EQ(db.objects().size(), 2u);
    const kru::host::ObjectView interfaceView = db.objects()[0];
    const kru::host::ObjectView hardwareView = db.objects()[1];
    EXPECT_EQ(kru::host::FormatGuid(hardwareView.type), kru::host::FormatGuid(kru::host::HardwareObjectType));
    EXPECT_EQ(interfaceView.reference.at(kTagHardware), hardwareView.number);

    KruPtr<IkruObject> first, second;
    ASSERT_EQ(board->GetReference(kTagHardware, first.put()), S_OK);
    ASSERT_EQ(board->GetReference(kTagHardware, second.put()), S_OK);
    EXPECT_EQ(first.get(), second.get());
    // The three are board, first and second. Although first and second are the same pointer, each
    // call added a reference that its holder must release.
    EXPECT_EQ(db.outstandingReferences(), 3) << "each GetReference hands out a reference of its own";
    ASSERT_EQ(first->SetU32(kTagChannelIndex, 0xA1B2C3), S_OK);
    // Writing through the fetched pointer changes the database's hardware object, so GetReference
    // gives access to the object itself and not to a copy.
    EXPECT_EQ(db.object(hardwareView.number)->u32.at(kTagChannelIndex), 0xA1B2C3u);

    KruPtr<IkruObject> channel = Create(ChannelObjectType);
    // Starts as a non-null junk pointer, so the null seen afterwards can only come from the host.
    // Callers may therefore test the out pointer even after a failure.
    IkruObject* none = Garbage<IkruObject>();
    ExpectFailure(channel->GetReference(kTagHardware, &none), E_NO_REFERENCE, IID_IkruObject, "0x20C00012");
    EXPECT_EQ(none, nullptr);
    none = Garbage<IkruObject>();
    // An array tag is the wrong kind for this getter and gives E_INVALIDARG, while a tag of the
    // right kind with nothing set gives E_NO_REFERENCE as above.
    ExpectFailure(board->GetReference(kTagReferences, &none), E_INVALIDARG, IID_IkruObject);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ObjectTest, CreateInstanceRejectsWhatItDoesNotKnow) {
    struct Row {
        const char* name;
        GUID type;
        LONG arg;
    };
    // The first two rows use a known type, so only the argument can be the cause: 1 is accepted
    // elsewhere, its neighbours 0 and 2 are not. The last row keeps the argument at 1 and spoils
    // only the type.
    const Row rows[] = {
        {"argument 0", ChannelObjectType, 0}, {"argument 2", ChannelObjectType, 2}, {"null type", GUID{}, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IkruObject* object = Garbage<IkruObject>();
        ExpectFailure(config->CreateInstance(row.type, row.arg, &object), E_INVALIDARG, IID_IkruConfiguration);
        EXPECT_EQ(object, nullptr);
    }
    // Validation comes before creation: a rejected call must not leave a half-made object in the
    // database.
    EXPECT_TRUE(db.objects().empty());
    ExpectFailure(config->CreateInstance(ChannelObjectType, 1, nullptr), E_POINTER, IID_IkruConfiguration);
}

TEST_F(ObjectTest, ObjectIdsAreDistinctAndTheSameInEveryRun) {
    KruPtr<IkruObject> a = Create(ChannelObjectType);
    KruPtr<IkruObject> b = Create(ChannelObjectType);
    GUID idA{}, idB{};
    ASSERT_EQ(a->GetID(&idA), S_OK);
    ASSERT_EQ(b->GetID(&idB), S_OK);
    EXPECT_NE(kru::host::FormatGuid(idA), kru::host::FormatGuid(idB));

    // The first object of a second database gets the same id as the first object of this one, even
    // though it is made with AddObject and not through COM. Ids thus depend on neither the
    // database instance nor the way of creation.
    kru::host::Database other;
    other.AddObject(ChannelObjectType);
    EXPECT_EQ(kru::host::FormatGuid(other.objects()[0].id), kru::host::FormatGuid(idA));

    KruPtr<IkruObject> again;
    ASSERT_EQ(config->GetObject(idB, again.put()), S_OK);
    // Pointer equality matters because callers may compare objects by address. Looking an object
    // up by id must find the existing COM object, not wrap it again.
    EXPECT_EQ(again.get(), b.get()) << "one COM object per database object";
    ExpectFailure(a->GetID(nullptr), E_POINTER, IID_IkruObject);
}

// Gives each test one interface object as the parent and three channels as possible entries. The
// database then holds five objects, since the parent brings its hardware object, and the fixture
// holds four references.
class ArrayTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        parent = Create(InterfaceObjectType);
        for (auto& child : children) child = Create(ChannelObjectType);
        // Index 0 is the parent only because it is created before the children; its hardware
        // object takes index 1.
        parentNumber = db.objects()[0].number;
    }
    // The pointers are reset before the base TearDown, which expects no outstanding references.
    // Left to the members' destructors, they would be released only after that check had failed.
    void TearDown() override {
        parent.reset();
        for (auto& child : children) child.reset();
        HostTest::TearDown();
    }
    // operator[] gives an empty list for a tag that was never set, where at() would throw.
    std::vector<uint32_t> Entries() { return db.object(parentNumber)->references[kTagReferences]; }
    // Goes from COM pointer to id to database number, because the stored arrays hold numbers. It
    // works only for objects still in the database: after a removal GetID fails and the lookup has
    // nothing to dereference.
    uint32_t NumberOf(const KruPtr<IkruObject>& object) {
        GUID id{};
        EXPECT_EQ(object->GetID(&id), S_OK);
        return db.objectById(id)->number;
    }

    KruPtr<IkruObject> parent;
    KruPtr<IkruObject> children[3];
    uint32_t parentNumber = 0;
};

TEST_F(ArrayTest, AppendsInOrderAndHandsOutAtMostTheCapacity) {
    for (auto& child : children) ASSERT_EQ(parent->AddToReferenceArray(kTagReferences, child.get()), S_OK);
    ASSERT_EQ(parent->AddToReferenceArray(kTagReferences, children[0].get()), S_OK) << "an array may repeat";
    const std::vector<uint32_t> expected = {NumberOf(children[0]), NumberOf(children[1]), NumberOf(children[2]),
                                            NumberOf(children[0])};
    EXPECT_EQ(Entries(), expected);

    ULONG count = 99;
    ASSERT_EQ(parent->GetReferenceArray(kTagReferences, 0, nullptr, &count), S_OK);
    EXPECT_EQ(count, 4u);
    // The four are the fixture's own pointers to the parent and the children. Entries stored in an
    // array do not count as references handed out.
    EXPECT_EQ(db.outstandingReferences(), 4) << "a count-only call hands out nothing";

    struct Row {
        const char* name;
        ULONG capacity;
        ULONG filled;
    };
    // The reported count is what was filled, not the array's length: capacity 2 gives 2 although
    // four entries exist, and capacity 6 gives 4. Only the count-only call above tells the full
    // length.
    for (const Row& row : {Row{"capacity 2 of 4", 2, 2}, Row{"capacity 4", 4, 4}, Row{"capacity 6 of 4", 6, 4}}) {
        SCOPED_TRACE(row.name);
        // Seven slots are one more than the largest capacity tried, so there is always at least
        // one slot behind the limit that must keep its junk value.
        IkruObject* array[7];
        for (auto& entry : array) entry = Garbage<IkruObject>();
        count = 99;
        ASSERT_EQ(parent->GetReferenceArray(kTagReferences, row.capacity, array, &count), S_OK);
        EXPECT_EQ(count, row.filled);
        EXPECT_EQ(db.outstandingReferences(), 4 + static_cast<long>(row.filled));
        // The array holds children 0, 1, 2, 0, so entry 3 maps back to child 0 through 3 % 3.
        for (ULONG i = 0; i < row.filled; ++i) EXPECT_EQ(array[i], children[i % 3].get()) << i;
        for (ULONG i = row.filled; i < 7; ++i) EXPECT_EQ(array[i], Garbage<IkruObject>()) << "untouched " << i;
        // Every filled entry carries a reference owned by the caller. Without these releases the
        // next row's expected total of 4 plus filled would be wrong.
        for (ULONG i = 0; i < row.filled; ++i) array[i]->Release();
    }

    ULONG empty = 99;
    ASSERT_EQ(children[0]->GetReferenceArray(kTagReferences, 0, nullptr, &empty), S_OK);
    EXPECT_EQ(empty, 0u) << "an array never set is empty";
}

TEST_F(ArrayTest, RemovesOneOccurrenceAndFailsWhenAbsent) {
    ASSERT_EQ(parent->AddToReferenceArray(kTagReferences, children[0].get()), S_OK);
    ASSERT_EQ(parent->AddToReferenceArray(kTagReferences, children[1].get()), S_OK);
    ASSERT_EQ(parent->AddToReferenceArray(kTagReferences, children[0].get()), S_OK);
    ASSERT_EQ(parent->RemoveFromReferenceArray(kTagReferences, children[0].get()), S_OK);
    // From child 0, child 1, child 0 the first occurrence goes, leaving child 1, child 0. Removing
    // the last one would leave child 0, child 1, and removing all would leave just child 1.
    EXPECT_EQ(Entries(), (std::vector<uint32_t>{NumberOf(children[1]), NumberOf(children[0])}));
    ExpectFailure(parent->RemoveFromReferenceArray(kTagReferences, children[2].get()), E_NOT_IN_ARRAY, IID_IkruObject,
                  "is not in array 0xEEC0000C");
    // Child 1 is listed under kTagReferences but not here. Each tag has its own array, and one
    // never set fails like one that lacks the entry.
    ExpectFailure(parent->RemoveFromReferenceArray(kTagReferencedBy, children[1].get()), E_NOT_IN_ARRAY,
                  IID_IkruObject);
    EXPECT_EQ(Entries(), (std::vector<uint32_t>{NumberOf(children[1]), NumberOf(children[0])}));
}

TEST_F(ArrayTest, RejectsBadArgumentsWithoutChangingTheArray) {
    kru::host::Database other;
    // Declared after its database, so it is released before that database is destroyed.
    KruPtr<IkruObject> foreign;
    ASSERT_EQ(other.configuration()->CreateInstance(ChannelObjectType, 1, foreign.put()), S_OK);
    ULONG count = 0;
    struct Row {
        const char* name;
        // The call is stored and not made while the table is built, so each one runs inside its
        // own trace and its error object is read before the next call can replace it.
        std::function<HRESULT()> call;
        HRESULT hr;
    };
    // clang-format off
    const Row rows[] = {
        {"add under a U32 tag", [&] { return parent->AddToReferenceArray(kTagSerialNumber, children[0].get()); }, E_INVALIDARG},
        {"add null", [&] { return parent->AddToReferenceArray(kTagReferences, nullptr); }, E_POINTER},
        {"add a foreign object", [&] { return parent->AddToReferenceArray(kTagReferences, foreign.get()); }, E_FOREIGN_OBJECT},
        {"remove under a text tag", [&] { return parent->RemoveFromReferenceArray(kTagDisplayName, children[0].get()); }, E_INVALIDARG},
        {"remove a foreign object", [&] { return parent->RemoveFromReferenceArray(kTagReferences, foreign.get()); }, E_FOREIGN_OBJECT},
        {"read under a reference tag", [&] { return parent->GetReferenceArray(kTagHardware, 0, nullptr, &count); }, E_INVALIDARG},
        {"read without a count", [&] { return parent->GetReferenceArray(kTagReferences, 0, nullptr, nullptr); }, E_POINTER},
        {"read a capacity into no array", [&] { return parent->GetReferenceArray(kTagReferences, 2, nullptr, &count); }, E_POINTER},
    };
    // clang-format on
    ASSERT_EQ(parent->AddToReferenceArray(kTagReferences, children[1].get()), S_OK);
    // The array starts with child 1, while the rows try to add or remove child 0 or a foreign
    // object. Any entry wrongly added would show as a second number beside child 1.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectFailure(row.call(), row.hr, IID_IkruObject);
        EXPECT_EQ(Entries(), std::vector<uint32_t>{NumberOf(children[1])});
    }
}

TEST_F(ArrayTest, ExtraCountKnobReportsMoreThanItFills) {
    db.options().extraReferenceArrayCount = 3;
    ASSERT_EQ(parent->AddToReferenceArray(kTagReferences, children[0].get()), S_OK);
    ASSERT_EQ(parent->AddToReferenceArray(kTagReferences, children[1].get()), S_OK);
    ULONG count = 0;
    ASSERT_EQ(parent->GetReferenceArray(kTagReferences, 0, nullptr, &count), S_OK);
    EXPECT_EQ(count, 2u) << "the count-only call is honest";
    IkruObject* array[3] = {nullptr, nullptr, Garbage<IkruObject>()};
    ASSERT_EQ(parent->GetReferenceArray(kTagReferences, 2, array, &count), S_OK);
    // Two entries are filled and the option adds 3, giving 5 for a capacity of 2. A caller that
    // trusted this count would read beyond its own array.
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(array[2], Garbage<IkruObject>()) << "nothing written past the capacity";
    // Releases exactly the two filled entries. Looping up to count would run over the junk pointer
    // in slot 2 and past the end of the array.
    array[0]->Release();
    array[1]->Release();
}

TEST_F(ArrayTest, LinkBuildsBothEntriesAndCycles) {
    const uint32_t a = db.AddObject(ChannelObjectType);
    const uint32_t b = db.AddObject(ChannelObjectType);
    // Link(a, b) puts b under a's kTagReferences and a under b's kTagReferencedBy. The second call
    // does the reverse, so each object ends up in both lists of the other and the links form a
    // cycle.
    db.Link(a, b);
    db.Link(b, a);
    EXPECT_EQ(db.object(a)->references.at(kTagReferences), std::vector<uint32_t>{b});
    EXPECT_EQ(db.object(a)->references.at(kTagReferencedBy), std::vector<uint32_t>{b});
    EXPECT_EQ(db.object(b)->references.at(kTagReferences), std::vector<uint32_t>{a});
    // The database's direct setup methods report misuse by exception and not by HRESULT: here an
    // object number that does not exist, then a U32 value under an I32 tag.
    EXPECT_THROW(db.Link(a, 999), std::invalid_argument);
    EXPECT_THROW(db.SetU32(a, kTagInterfaceMark, 1), std::invalid_argument);
}

class RemovalTest : public HostTest {};

TEST_F(RemovalTest, RemovedObjectIsGoneButHeldPointersFailSafely) {
    KruPtr<IkruObject> board = Create(InterfaceObjectType);
    KruPtr<IkruObject> channel = Create(ChannelObjectType);
    KruPtr<IkruObject> other = Create(ChannelObjectType);
    ASSERT_EQ(board->AddToReferenceArray(kTagReferences, channel.get()), S_OK);
    ASSERT_EQ(channel->AddToReferenceArray(kTagReferencedBy, board.get()), S_OK);
    // Read before the removal, because GetID on a removed object fails.
    GUID id{};
    ASSERT_EQ(channel->GetID(&id), S_OK);

    KruPtr<IUnknown> result;
    ASSERT_EQ(config->RemoveObject(id, result.put()), S_OK);
    EXPECT_EQ(result.get(), static_cast<IUnknown*>(channel.get())) << "the removed object is handed back";
    result.reset();
    EXPECT_FALSE(db.objectById(id));
    // Four objects existed: board, its hardware object, channel and other. After the removal board
    // is at index 0 and other at index 2, which the checks below rely on.
    EXPECT_EQ(db.objects().size(), 3u);
    EXPECT_TRUE(db.objects()[0].references[kTagReferences].empty()) << "references to it are dropped";

    IkruObject* none = Garbage<IkruObject>();
    ExpectFailure(config->GetObject(id, &none), E_UNKNOWN_OBJECT, IID_IkruConfiguration, kru::host::FormatGuid(id));
    EXPECT_EQ(none, nullptr);
    IUnknown* gone = Garbage<IUnknown>();
    ExpectFailure(config->RemoveObject(id, &gone), E_UNKNOWN_OBJECT, IID_IkruConfiguration);
    EXPECT_EQ(gone, nullptr);

    // These out variables live outside the table since the lambdas capture them by reference, and
    // two are inspected after the loop.
    IkruObject* array[1] = {};
    ULONG count = 0;
    GUID readId{};
    IUnknown* committed = Garbage<IUnknown>();
    IkruObject* referenced = Garbage<IkruObject>();
    struct Row {
        const char* name;
        std::function<HRESULT()> call;
    };
    const Row rows[] = {
        {"GetID", [&] { return channel->GetID(&readId); }},
        {"Commit", [&] { return channel->Commit(&committed); }},
        {"SetI32", [&] { return channel->SetI32(kTagCreatedByExpert, 1); }},
        {"SetU32", [&] { return channel->SetU32(kTagChannelIndex, 1); }},
        {"SetString", [&] { return channel->SetString(kTagDisplayName, reinterpret_cast<LPCWSTR>(u"x")); }},
        {"GetReference", [&] { return channel->GetReference(kTagHardware, &referenced); }},
        {"GetReferenceArray", [&] { return channel->GetReferenceArray(kTagReferences, 1, array, &count); }},
        {"AddToReferenceArray", [&] { return channel->AddToReferenceArray(kTagReferences, other.get()); }},
        {"RemoveFromReferenceArray", [&] { return channel->RemoveFromReferenceArray(kTagReferencedBy, board.get()); }},
        {"the removed object as an entry", [&] { return other->AddToReferenceArray(kTagReferences, channel.get()); }},
    };
    // Nine rows call the removed object itself. The last calls a live object and passes the
    // removed one as the argument, which must fail with the same code.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectFailure(row.call(), E_OBJECT_REMOVED, IID_IkruObject, "removed");
    }
    // The out pointers are cleared even when the call fails because the object is gone.
    EXPECT_EQ(committed, nullptr);
    EXPECT_EQ(referenced, nullptr);
    // Index 2 is the live object from the last row: the refused entry left no trace in it.
    EXPECT_TRUE(db.objects()[2].references.empty());

    KruPtr<ISupportErrorInfo> support;
    EXPECT_EQ(channel->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(support.put())), S_OK)
        << "QueryInterface keeps working";
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IkruObject), S_OK);
}

TEST_F(RemovalTest, AnInterfaceObjectTakesItsHardwareObjectAlong) {
    const uint32_t board = db.AddObject(InterfaceObjectType);
    const uint32_t kept = db.AddObject(ChannelObjectType);
    // Two AddObject calls give three objects, because the interface object creates its hardware
    // object here as well.
    ASSERT_EQ(db.objects().size(), 3u);
    KruPtr<IUnknown> result;
    ASSERT_EQ(config->RemoveObject(db.object(board)->id, result.put()), S_OK);
    result.reset();
    ASSERT_EQ(db.objects().size(), 1u);
    EXPECT_EQ(db.objects()[0].number, kept);
}

TEST_F(RemovalTest, ObjectsOutliveTheDatabaseSafely) {
    expectBalanced = false;
    auto database = std::make_unique<kru::host::Database>();
    IkruConfiguration* configuration = database->configuration();
    // Takes a reference of the test's own, since configuration() hands out a pointer without one.
    // This keeps the configuration alive once the database is destroyed.
    configuration->AddRef();
    IkruObject* object = nullptr;
    ASSERT_EQ(configuration->CreateInstance(ChannelObjectType, 1, &object), S_OK);
    database.reset();
    // Both COM objects still exist but have lost their database, so calls fail with E_UNEXPECTED
    // and still post an error object.
    ExpectFailure(object->SetI32(kTagCreatedByExpert, 1), E_UNEXPECTED, IID_IkruObject, "closed");
    ExpectFailure(configuration->Commit(0, nullptr), E_UNEXPECTED, IID_IkruConfiguration);
    // A result of 0 shows that the test held the last reference: the database gave up its own when
    // it was destroyed.
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(configuration->Release(), 0u);
}

}  // namespace
}  // namespace kru::test
