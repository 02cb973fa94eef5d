// ReadReferenceArray, LinkObjects, UnlinkObjects and NameObject.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hostdb/object_helpers.h"
#include "tests/hostdb/wide_text.h"
#include "tests/hostdb/error_info.h"
#include "tests/hostdb/fake_host.h"

using ::testing::_;
using ::testing::DoAll;
using ::testing::InSequence;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::SetArgPointee;
using ::testing::StrictMock;
using kru::test::W;

namespace {

const HRESULT kHelperFailure = static_cast<HRESULT>(0x80040301);

// Shared objects for the helper tests. `holder` and `first` both point at `object`, `second` at
// `channel`. The mocks are declared before the pointers, so they are destroyed after them and a
// late release still finds a living object.
class Helpers : public ::testing::Test {
protected:
    // Runs after the test body, when its local lists are gone. Once the three fixture pointers let
    // go, only the test's own reference may remain on each mock: 1 means balanced, 2 a leak, 0 a
    // release too many.
    void TearDown() override {
        holder.reset();
        first.reset();
        second.reset();
        EXPECT_EQ(1u, object.refs.count());
        EXPECT_EQ(1u, channel.refs.count());
        for (auto& entry : entries) EXPECT_EQ(1u, entry.refs.count());
        // The error slot belongs to the thread, not to the fixture, so an object left there would
        // be visible to the next test.
        kru::test::TakePostedError();
    }

    // The host's second call: fills the first `reported` entries (at most
    // `written`, never past the capacity it was given) and reports
    // `reported` as the count.
    auto FillArray(ULONG written, ULONG reported, HRESULT result = S_OK) {
        // `reported` goes out unchanged and does not limit the loop, so the count can disagree
        // with what was filled. `written` must stay within the four entries, since only it and the
        // capacity bound the index. Each filled entry carries one reference, which the receiver
        // has to give back.
        return [this, written, reported, result](KruTag, ULONG capacity, IkruObject** array, ULONG* count) {
            for (ULONG i = 0; i < written && i < capacity; ++i) {
                entries[i].AddRef();
                array[i] = entries[i].get();
            }
            *count = reported;
            return result;
        };
    }

    NiceMock<kru::test::MockObject> object;
    NiceMock<kru::test::MockObject> channel;
    NiceMock<kru::test::MockObject> entries[4];
    KruPtr<IkruObject> holder{object.get()};
    KruPtr<IkruObject> first{object.get()};
    KruPtr<IkruObject> second{channel.get()};
};

// The read takes two calls: one with capacity 0 and no array to learn the count, here 3, then one
// with room for exactly 3. The list starts with `channel`, so the new entries land at indexes 1 to
// 3 and the size becomes 4.
TEST_F(Helpers, ReadReferenceArrayAppendsAfterWhatTheListHeld) {
    {
        InSequence order;
        // The tag is spelled out as a number while the call below passes kTagReferences, so a
        // changed constant fails here.
        EXPECT_CALL(object, GetReferenceArray(0xEEC0000Cu, 0u, nullptr, _))
            .WillOnce(DoAll(SetArgPointee<3>(3u), Return(S_OK)));
        EXPECT_CALL(object, GetReferenceArray(0xEEC0000Cu, 3u, testing::NotNull(), _)).WillOnce(FillArray(3, 3));
    }
    KruObjectList list{KruPtr<IkruObject>(channel.get())};
    EXPECT_EQ(S_OK, ReadReferenceArray(holder, kTagReferences, list, OnHostFailure::kRethrow));
    ASSERT_EQ(4u, list.size());
    EXPECT_EQ(channel.get(), list[0].get());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].get(), list[i + 1].get());
        EXPECT_EQ(2u, entries[i].refs.count()) << "the host's reference went back, the list's stays";
    }
}

// S_FALSE is a success code, and the helper turns it into S_OK. A second call of either shape
// would fail the test, because the single expectation allows one call with capacity 0 and nothing
// else.
TEST_F(Helpers, ReadReferenceArrayOnAnEmptyArrayMakesOneCall) {
    EXPECT_CALL(object, GetReferenceArray(_, 0u, nullptr, _)).WillOnce(DoAll(SetArgPointee<3>(0u), Return(S_FALSE)));
    KruObjectList list;
    EXPECT_EQ(S_OK, ReadReferenceArray(holder, kTagReferences, list, OnHostFailure::kRethrow));
    EXPECT_TRUE(list.empty());
}

// A host that claims more entries than the room it was given: only the
// entries of the array are taken and released.
TEST_F(Helpers, ReadReferenceArrayTakesAtMostTheCapacity) {
    EXPECT_CALL(object, GetReferenceArray(_, 0u, nullptr, _)).WillOnce(DoAll(SetArgPointee<3>(2u), Return(S_OK)));
    // Room for 2, a claim of 1000: the list must end with 2 entries. Reading up to the claimed
    // count would run past the end of the array.
    EXPECT_CALL(object, GetReferenceArray(_, 2u, _, _)).WillOnce(FillArray(2, 1000));
    KruObjectList list;
    EXPECT_EQ(S_OK, ReadReferenceArray(holder, kTagReferences, list, OnHostFailure::kRethrow));
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(entries[1].get(), list[1].get());
    EXPECT_EQ(2u, entries[0].refs.count());
    EXPECT_EQ(1u, entries[2].refs.count());
}

// The second count wins when it is the smaller one: 3 announced, 1 filled and reported, so the
// list gets 1 entry and the two unused places are not appended.
TEST_F(Helpers, ReadReferenceArrayTakesFewerWhenTheHostFillsFewer) {
    EXPECT_CALL(object, GetReferenceArray(_, 0u, nullptr, _)).WillOnce(DoAll(SetArgPointee<3>(3u), Return(S_OK)));
    EXPECT_CALL(object, GetReferenceArray(_, 3u, _, _)).WillOnce(FillArray(1, 1));
    KruObjectList list;
    EXPECT_EQ(S_OK, ReadReferenceArray(holder, kTagReferences, list, OnHostFailure::kRethrow));
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(entries[0].get(), list[0].get());
}

// A count whose array cannot be had (on 32-bit targets not even its byte
// size fits): E_OUTOFMEMORY comes back whatever the flag, after the one count
// query, and the list is left as it was.
TEST_F(Helpers, ReadReferenceArrayWithoutMemoryForTheArray) {
    for (OnHostFailure mode : {OnHostFailure::kRethrow, OnHostFailure::kReturnCode}) {
        SCOPED_TRACE(mode == OnHostFailure::kRethrow ? "rethrow" : "returned");
        EXPECT_CALL(object, GetReferenceArray(_, 0u, nullptr, _))
            .WillOnce(DoAll(SetArgPointee<3>(0xFFFFFFFFu), Return(S_OK)));
        KruObjectList list{KruPtr<IkruObject>(channel.get())};
        // No try block even for the rethrow mode: this failure arises in the helper and not in a
        // host call, so it is returned as a code in both modes.
        EXPECT_EQ(E_OUTOFMEMORY, ReadReferenceArray(holder, kTagReferences, list, mode));
        ASSERT_EQ(1u, list.size());
        EXPECT_EQ(channel.get(), list[0].get());
        // Checks this round's expectation while its trace is active and clears it, so the next
        // round starts with its own single count query.
        testing::Mock::VerifyAndClearExpectations(&object);
    }
}

TEST_F(Helpers, ReadReferenceArrayFailures) {
    struct Row {
        const char* name;
        bool failFirst;
        OnHostFailure mode;
    };
    constexpr OnHostFailure kRethrow = OnHostFailure::kRethrow, kReturnCode = OnHostFailure::kReturnCode;
    for (const Row& row :
         {Row{"count query, rethrow", true, kRethrow}, Row{"count query, returned", true, kReturnCode},
          Row{"second call, rethrow", false, kRethrow}, Row{"second call, returned", false, kReturnCode}}) {
        SCOPED_TRACE(row.name);
        if (row.failFirst) {
            EXPECT_CALL(object, GetReferenceArray(_, 0u, nullptr, _)).WillOnce(Return(kHelperFailure));
        } else {
            EXPECT_CALL(object, GetReferenceArray(_, 0u, nullptr, _))
                .WillOnce(DoAll(SetArgPointee<3>(2u), Return(S_OK)));
            // A failing host that wrote entries anyway: they carry no
            // reference for the module, so nothing is released.
            EXPECT_CALL(object, GetReferenceArray(_, 2u, _, _))
                .WillOnce([this](KruTag, ULONG, IkruObject** array, ULONG* count) {
                    array[0] = entries[0].get();
                    *count = 1;
                    return kHelperFailure;
                });
        }
        KruObjectList list{KruPtr<IkruObject>(channel.get())};
        if (row.mode == OnHostFailure::kRethrow) {
            try {
                ReadReferenceArray(holder, kTagReferences, list, OnHostFailure::kRethrow);
                ADD_FAILURE() << "no exception";
            } catch (const CkruException& error) {
                EXPECT_EQ(kHelperFailure, error.hr);
                EXPECT_STREQ("IkruObject::GetReferenceArray", error.what());
            }
        } else {
            EXPECT_EQ(kHelperFailure, ReadReferenceArray(holder, kTagReferences, list, OnHostFailure::kReturnCode));
        }
        ASSERT_EQ(1u, list.size());
        EXPECT_EQ(channel.get(), list[0].get());
        EXPECT_EQ(1u, entries[0].refs.count());
        testing::Mock::VerifyAndClearExpectations(&object);
    }
}

// With StrictMock a call that has no expectation fails the test, so these four are the only mocked
// calls allowed. Both helpers handle the parent's array first, then the child's, each under its
// own tag.
TEST_F(Helpers, LinkAndUnlinkTouchBothArraysInOrder) {
    StrictMock<kru::test::MockObject> parent, child;
    {
        // The pointers live in an inner scope so that their references are gone before the counts
        // are compared with 1.
        KruPtr<IkruObject> p(parent.get()), c(child.get());
        InSequence order;
        EXPECT_CALL(parent, AddToReferenceArray(0xEEC0000Cu, child.get())).WillOnce(Return(S_OK));
        // A success code other than S_OK must not count as a failure: no undo follows, and
        // LinkObjects still returns S_OK.
        EXPECT_CALL(child, AddToReferenceArray(0xEEC001A4u, parent.get())).WillOnce(Return(S_FALSE));
        EXPECT_CALL(parent, RemoveFromReferenceArray(0xEEC0000Cu, child.get())).WillOnce(Return(S_OK));
        EXPECT_CALL(child, RemoveFromReferenceArray(0xEEC001A4u, parent.get())).WillOnce(Return(S_OK));
        EXPECT_EQ(S_OK, LinkObjects(p, c, OnHostFailure::kReturnCode));
        EXPECT_EQ(S_OK, UnlinkObjects(p, c, OnHostFailure::kRethrow));
    }
    EXPECT_EQ(1u, parent.refs.count());
    EXPECT_EQ(1u, child.refs.count());
}

// A failure in either step: the flag decides between the code and the
// exception. A pair is all or nothing: when the second step fails, the first
// is undone before the failure is reported, and a failing undo does not
// replace the failure reported.
TEST_F(Helpers, LinkAndUnlinkFailures) {
    using Helper = HRESULT (*)(const KruPtr<IkruObject>&, const KruPtr<IkruObject>&, OnHostFailure);
    const HRESULT kUndoFailure = static_cast<HRESULT>(0x80040302);
    struct Row {
        const char* name;
        Helper helper;
        bool link;
        bool failSecond;
        OnHostFailure mode;
        HRESULT undoResult;
    };
    constexpr OnHostFailure kRethrow = OnHostFailure::kRethrow, kReturnCode = OnHostFailure::kReturnCode;
    const Row rows[] = {
        {"link, second fails, returned", LinkObjects, true, true, kReturnCode, S_OK},
        {"link, second fails, rethrown, undo fails", LinkObjects, true, true, kRethrow, kUndoFailure},
        {"link, first fails, rethrown", LinkObjects, true, false, kRethrow, S_OK},
        {"unlink, second fails, rethrown", UnlinkObjects, false, true, kRethrow, S_OK},
        {"unlink, second fails, returned, undo fails", UnlinkObjects, false, true, kReturnCode, kUndoFailure},
        {"unlink, first fails, returned", UnlinkObjects, false, false, kReturnCode, S_OK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InSequence order;
        auto& firstCall = row.link ? EXPECT_CALL(object, AddToReferenceArray(0xEEC0000Cu, channel.get()))
                                   : EXPECT_CALL(object, RemoveFromReferenceArray(0xEEC0000Cu, channel.get()));
        firstCall.WillOnce(Return(row.failSecond ? S_OK : kHelperFailure));
        auto& secondCall = row.link ? EXPECT_CALL(channel, AddToReferenceArray(0xEEC001A4u, object.get()))
                                    : EXPECT_CALL(channel, RemoveFromReferenceArray(0xEEC001A4u, object.get()));
        // The undo is the opposite call on the first object's array.
        auto& undoCall = row.link ? EXPECT_CALL(object, RemoveFromReferenceArray(0xEEC0000Cu, channel.get()))
                                  : EXPECT_CALL(object, AddToReferenceArray(0xEEC0000Cu, channel.get()));
        if (row.failSecond) {
            secondCall.WillOnce(Return(kHelperFailure));
            undoCall.WillOnce(Return(row.undoResult));
        } else {
            secondCall.Times(0);
            undoCall.Times(0);
        }
        if (row.mode == OnHostFailure::kRethrow) {
            try {
                row.helper(first, second, OnHostFailure::kRethrow);
                ADD_FAILURE() << "no exception";
            } catch (const CkruException& error) {
                EXPECT_EQ(kHelperFailure, error.hr);
            }
        } else {
            EXPECT_EQ(kHelperFailure, row.helper(first, second, OnHostFailure::kReturnCode));
        }
        testing::Mock::VerifyAndClearExpectations(&object);
        testing::Mock::VerifyAndClearExpectations(&channel);
    }
}

TEST_F(Helpers, NameObjectSetsNameAndMarkThenCommits) {
    NiceMock<kru::test::CountedUnknown> committed;
    {
        InSequence order;
        // The byte 0xE9 of the narrow text must arrive as the single wide character U+00E9.
        EXPECT_CALL(object, SetString(0xB8C0000Bu, _)).WillOnce([](KruTag, LPCWSTR text) {
            EXPECT_EQ(W(u"Channel 0 \u00e9"), KruWString(text));
            return S_OK;
        });
        EXPECT_CALL(object, SetI32(0x5AC00009u, 1)).WillOnce(Return(S_OK));
        // HandOut adds a reference to `committed`, raising it to 2; NameObject has to release it
        // for the count to be 1 again.
        EXPECT_CALL(object, Commit(_)).WillOnce(kru::test::HandOut<IUnknown, IUnknown>(&committed));
    }
    EXPECT_EQ(S_OK, NameObject(holder, "Channel 0 \xE9"));
    EXPECT_EQ(1u, committed.refs.count()) << "the commit's result is dropped";
}

// An empty name is still sent, as a pointer to a terminator and not as null.
TEST_F(Helpers, NameObjectWithAnEmptyTextSetsTheEmptyString) {
    EXPECT_CALL(object, SetString(0xB8C0000Bu, _)).WillOnce([](KruTag, LPCWSTR text) {
        EXPECT_NE(nullptr, text);
        EXPECT_EQ(WCHAR(0), text[0]);
        return S_OK;
    });
    EXPECT_EQ(S_OK, NameObject(holder, ""));
}

TEST_F(Helpers, NameObjectFailuresGiveEFail) {
    struct Row {
        const char* name;
        HRESULT setString, setI32, commit;
        int setI32Calls, commitCalls;
    };
    const Row rows[] = {
        {"SetString fails", kHelperFailure, S_OK, S_OK, 0, 0},
        {"SetI32 fails after the name was set", S_OK, kHelperFailure, S_OK, 1, 0},
        {"Commit fails", S_OK, S_OK, kHelperFailure, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_CALL(object, SetString(_, _)).WillOnce(Return(row.setString));
        ON_CALL(object, SetI32(_, _)).WillByDefault(Return(row.setI32));
        ON_CALL(object, Commit(_)).WillByDefault(Return(row.commit));
        EXPECT_CALL(object, SetI32(_, _)).Times(row.setI32Calls);
        EXPECT_CALL(object, Commit(_)).Times(row.commitCalls);
        EXPECT_EQ(E_FAIL, NameObject(holder, "img0"));
        testing::Mock::VerifyAndClearExpectations(&object);
    }
    EXPECT_EQ(E_FAIL, NameObject(KruPtr<IkruObject>(), "img0"));
}

}  // namespace
