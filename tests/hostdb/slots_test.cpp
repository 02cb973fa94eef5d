// Every named host method sits in the host's slot: calling through the raw
// slot number reaches the method of that name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/hostdb/fake_host.h"

using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

// Calls slot `slot` of `object`'s first table with no arguments beyond the
// object and the ones given. Only for methods whose arguments are all
// pointer-sized or smaller.
template <class... Args>
HRESULT CallSlot(void* object, int slot, Args... args) {
    using Method = HRESULT(KRU_CALL*)(void*, Args...);
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Method>(table[slot])(object, args...);
}

TEST(Slots, ObjectMethodsSitInTheHostsSlots) {
    NiceMock<kru::test::MockObject> object;
    IkruObject* raw = object.get();
    const HRESULT marker = 0x7777;
    EXPECT_CALL(object, GetID(_)).WillOnce(Return(marker + 3));
    EXPECT_CALL(object, Commit(_)).WillOnce(Return(marker + 7));
    EXPECT_CALL(object, SetI32(1u, 2)).WillOnce(Return(marker + 10));
    EXPECT_CALL(object, SetU32(1u, 2u)).WillOnce(Return(marker + 11));
    EXPECT_CALL(object, SetString(1u, nullptr)).WillOnce(Return(marker + 14));
    EXPECT_CALL(object, GetReference(1u, nullptr)).WillOnce(Return(marker + 29));
    EXPECT_CALL(object, GetReferenceArray(1u, 0u, nullptr, nullptr)).WillOnce(Return(marker + 35));
    EXPECT_CALL(object, AddToReferenceArray(1u, nullptr)).WillOnce(Return(marker + 36));
    EXPECT_CALL(object, RemoveFromReferenceArray(1u, nullptr)).WillOnce(Return(marker + 37));
    EXPECT_EQ(marker + 3, CallSlot(raw, 3, static_cast<GUID*>(nullptr)));
    EXPECT_EQ(marker + 7, CallSlot(raw, 7, static_cast<IUnknown**>(nullptr)));
    EXPECT_EQ(marker + 10, CallSlot(raw, 10, KruTag(1), LONG(2)));
    EXPECT_EQ(marker + 11, CallSlot(raw, 11, KruTag(1), ULONG(2)));
    EXPECT_EQ(marker + 14, CallSlot(raw, 14, KruTag(1), static_cast<LPCWSTR>(nullptr)));
    EXPECT_EQ(marker + 29, CallSlot(raw, 29, KruTag(1), static_cast<IkruObject**>(nullptr)));
    EXPECT_EQ(marker + 35,
              CallSlot(raw, 35, KruTag(1), ULONG(0), static_cast<IkruObject**>(nullptr), static_cast<ULONG*>(nullptr)));
    EXPECT_EQ(marker + 36, CallSlot(raw, 36, KruTag(1), static_cast<IkruObject*>(nullptr)));
    EXPECT_EQ(marker + 37, CallSlot(raw, 37, KruTag(1), static_cast<IkruObject*>(nullptr)));
    for (int reserved : {4, 5, 6, 8, 9, 12, 13, 15, 28, 30, 34}) EXPECT_EQ(E_NOTIMPL, CallSlot(raw, reserved));
}

TEST(Slots, ConfigurationQueryAndEnumeratorMethodsSitInTheHostsSlots) {
    NiceMock<kru::test::MockConfiguration> database;
    NiceMock<kru::test::MockQuery> query;
    NiceMock<kru::test::MockEnum> enumerator;
    const HRESULT marker = 0x6666;
    // The GUID-by-value methods are reached through the interface: their
    // argument passing is the compiler's, not ours to spell out here.
    EXPECT_CALL(database, Commit(0, nullptr)).WillOnce(Return(marker + 12));
    EXPECT_CALL(database, EnumObjects(nullptr, nullptr)).WillOnce(Return(marker + 30));
    EXPECT_CALL(query, AddI32Term(5u, 6)).WillOnce(Return(marker + 3));
    EXPECT_CALL(enumerator, Next(1u, nullptr, nullptr)).WillOnce(Return(marker + 4));
    IkruConfiguration* db = database.get();
    EXPECT_EQ(marker + 12, CallSlot(db, 12, LONG(0), static_cast<IUnknown**>(nullptr)));
    EXPECT_EQ(marker + 30, CallSlot(db, 30, static_cast<IkruQuery*>(nullptr), static_cast<IkruEnumID**>(nullptr)));
    EXPECT_EQ(marker + 3, CallSlot(static_cast<IkruQuery*>(query.get()), 3, KruTag(5), LONG(6)));
    EXPECT_EQ(marker + 4, CallSlot(static_cast<IkruEnumID*>(enumerator.get()), 3, ULONG(1), static_cast<GUID*>(nullptr),
                                   static_cast<ULONG*>(nullptr)));
    for (int reserved : {3, 6, 8, 11, 13, 16, 18, 19, 21, 23, 29}) EXPECT_EQ(E_NOTIMPL, CallSlot(db, reserved));
}

}  // namespace
