/*
 * Runs RemoveObjectTree on small object trees in the fixture's database and checks what is left,
 * what is returned and in which order the host was called. Tests link objects in db or take a
 * ready tree from AddEarlierInterface, pass the fetched root to the walk, and compare the recorded
 * calls with a list put together from LeafRemoval and Unlink. The order they hold to is child
 * before parent: an entry is unlinked, then removed, and the parent is committed, identified and
 * removed once its array is done. Other tests inject a host failure or an array too large to hold,
 * and check which links survive.
 */
#include "sync/remove_object_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "hostdb/ids.h"
#include "hostdb/kru_exception.h"
#include "oversized_arrays.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using kru::test::HostFixture;
using kru::test::OversizedArrays;

namespace {

// The fault strings in the tests spell out this same code, so the two must change together. Its
// top bit makes it negative as an HRESULT, which the check for `result < 0` relies on.
constexpr HRESULT kHostFailure = static_cast<HRESULT>(0x80047777);

class RemoveObjectTreeTest : public HostFixture {
protected:
    // The calls that removing a childless object `n` makes once it is
    // reached: read its (empty) array, commit, identify, remove.
    static std::vector<std::string> LeafRemoval(uint32_t n) {
        // Recorded calls end in "#" and the number of the object they were made on, so object 7
        // gives "IkruObject::Commit#7". RemoveObject is called on the configuration and shows #0,
        // so only the GetID before it tells which object went.
        const std::string object = "#" + std::to_string(n);
        return {"IkruObject::GetReferenceArray" + object, "IkruObject::Commit" + object, "IkruObject::GetID" + object,
                "IkruConfiguration::RemoveObject#0"};
    }
    // A link is stored at both ends, in the parent's kTagReferences and the child's
    // kTagReferencedBy, so undoing it takes two calls. The parent's side comes first, and the
    // exact list comparisons fail if the order is swapped.
    static std::vector<std::string> Unlink(uint32_t parent, uint32_t child) {
        return {"IkruObject::RemoveFromReferenceArray#" + std::to_string(parent),
                "IkruObject::RemoveFromReferenceArray#" + std::to_string(child)};
    }
    static void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
        to.insert(to.end(), more.begin(), more.end());
    }
};

TEST_F(RemoveObjectTreeTest, ObjectWithoutReferencesIsCommittedThenRemoved) {
    const uint32_t lone = db.AddObject(ChannelObjectType);
    db.CommitAll();
    EXPECT_EQ(RemoveObjectTree(Configuration(), Fetch(lone)), S_OK);
    EXPECT_THAT(Calls(), ElementsAreArray(LeafRemoval(lone)));
    EXPECT_FALSE(Exists(lone));
}

TEST_F(RemoveObjectTreeTest, ChannelsGoInArrayOrderBeforeTheirInterface) {
    std::vector<uint32_t> channels;
    const uint32_t parent = AddEarlierInterface(4, &channels);
    // Shares the channels' type but is not linked to the parent, so it shows that the walk follows
    // links and does not remove by type.
    const uint32_t unrelated = db.AddObject(ChannelObjectType);
    db.CommitAll();

    EXPECT_EQ(RemoveObjectTree(Configuration(), Fetch(parent)), S_OK);

    // The count, then the entries.
    std::vector<std::string> expected = {"IkruObject::GetReferenceArray#" + std::to_string(parent),
                                         "IkruObject::GetReferenceArray#" + std::to_string(parent)};
    // Each channel costs six calls, two to unlink and four to remove, and is finished before the
    // next one starts. With the two reads before the loop and the three calls after it, four
    // channels give 2 + 24 + 3 = 29 calls.
    for (uint32_t channel : channels) {
        Append(expected, Unlink(parent, channel));
        Append(expected, LeafRemoval(channel));
    }
    Append(expected, {"IkruObject::Commit#" + std::to_string(parent), "IkruObject::GetID#" + std::to_string(parent),
                      "IkruConfiguration::RemoveObject#0"});
    EXPECT_THAT(Calls(), ElementsAreArray(expected));
    EXPECT_FALSE(Exists(parent));
    for (uint32_t channel : channels) {
        EXPECT_FALSE(Exists(channel));
    }
    EXPECT_TRUE(Exists(unrelated));
}

TEST_F(RemoveObjectTreeTest, FailedThirdRemovalStopsTheTreeAndReturnsTheHostCode) {
    std::vector<uint32_t> channels;
    const uint32_t parent = AddEarlierInterface(4, &channels);
    // The number after @ counts calls of that method. Channels go in array order before the
    // interface object, so the third RemoveObject is the one for channels[2].
    Fault("IkruConfiguration::RemoveObject@3=0x80047777");

    EXPECT_EQ(RemoveObjectTree(Configuration(), Fetch(parent)), kHostFailure);

    EXPECT_FALSE(Exists(channels[0]));
    EXPECT_FALSE(Exists(channels[1]));
    // Unlinked and committed, then not removed: linked back, so that the
    // next removal of the interface object finds it.
    ASSERT_TRUE(Exists(channels[2]));
    EXPECT_THAT(Array(channels[2], kTagReferencedBy), ElementsAre(parent));
    // Untouched.
    EXPECT_THAT(Array(channels[3], kTagReferencedBy), ElementsAre(parent));
    ASSERT_TRUE(Exists(parent));
    // Linking back appends: the array shrinks from four entries to channels[3] alone, then
    // channels[2] is added behind it. The order therefore differs from the one the tree started
    // with.
    EXPECT_THAT(Array(parent, kTagReferences), ElementsAre(channels[3], channels[2]));
    // The parent's array was changed, but the walk stopped before the parent's own commit.
    EXPECT_FALSE(db.object(parent)->committed);
    // Nothing after the failing call but the link back.
    const std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
              (std::vector<std::string>{"IkruConfiguration::RemoveObject#0",
                                        "IkruObject::AddToReferenceArray#" + std::to_string(parent),
                                        "IkruObject::AddToReferenceArray#" + std::to_string(channels[2])}));
    // The link back has to succeed as well: the injected failure is the only negative result
    // allowed in the record.
    for (const auto& call : db.calls()) {
        if (call.result < 0) {
            EXPECT_EQ(call.method, "IkruConfiguration::RemoveObject");
        }
    }
}

// A host failure at each kind of call ends the walk at that call; the root's
// result is the host's code, or with kRethrow the exception itself.
TEST_F(RemoveObjectTreeTest, EveryHostFailureEndsTheWalkWithItsCode) {
    // The counts are for an interface object with two channels. GetReferenceArray @1 and @2 read
    // the root's count and entries, and @3 is the first channel's count. Commit, GetID and
    // RemoveObject run once for each channel first, so their third call belongs to the interface
    // object.
    const struct {
        const char* fault;
        bool childrenGone;  // both channels removed before the failure
    } cases[] = {
        {"IkruObject::GetReferenceArray@1", false},
        {"IkruObject::GetReferenceArray@2", false},
        {"IkruObject::RemoveFromReferenceArray@1", false},
        {"IkruObject::RemoveFromReferenceArray@2", false},
        {"IkruObject::GetReferenceArray@3", false},  // the first channel's own array
        {"IkruObject::Commit@1", false},
        {"IkruObject::GetID@1", false},
        {"IkruConfiguration::RemoveObject@1", false},
        {"IkruObject::Commit@3", true},  // the interface object's own steps
        {"IkruObject::GetID@3", true},
        {"IkruConfiguration::RemoveObject@3", true},
    };
    for (const auto& c : cases) {
        for (OnHostFailure mode : {OnHostFailure::kReturnCode, OnHostFailure::kRethrow}) {
            SCOPED_TRACE(std::string(c.fault) + (mode == OnHostFailure::kRethrow ? " rethrow" : ""));
            std::vector<uint32_t> channels;
            const uint32_t parent = AddEarlierInterface(2, &channels);
            Fault(std::string(c.fault) + "=0x80047777");
            {
                // The inner block releases root before the outstanding references are counted;
                // otherwise this pointer itself would show up there.
                KruPtr<IkruObject> root = Fetch(parent);
                if (mode == OnHostFailure::kRethrow) {
                    try {
                        RemoveObjectTree(Configuration(), root, mode);
                        // Reached only when the call returns normally, which in kRethrow mode is
                        // an error whatever code it returned.
                        ADD_FAILURE() << "no exception";
                    } catch (const CkruException& e) {
                        EXPECT_EQ(e.hr, kHostFailure);
                    }
                } else {
                    EXPECT_EQ(RemoveObjectTree(Configuration(), root), kHostFailure);
                }
            }
            EXPECT_TRUE(Exists(parent));
            EXPECT_EQ(Exists(channels[0]), !c.childrenGone);
            EXPECT_EQ(Exists(channels[1]), !c.childrenGone);
            // What stays is linked both ways to the interface object, where
            // the next removal finds it.
            for (uint32_t channel : channels) {
                if (!Exists(channel)) continue;
                EXPECT_THAT(Array(channel, kTagReferencedBy), ElementsAre(parent)) << channel;
                // Contains is used because a channel that was linked back sits at the end: if the
                // first of two fails, the array becomes channels[1], channels[0].
                EXPECT_THAT(Array(parent, kTagReferences), ::testing::Contains(channel)) << channel;
            }
            // The exact size also catches a link back that adds an entry twice, which Contains
            // would let through.
            EXPECT_EQ(Array(parent, kTagReferences).size(), c.childrenGone ? 0u : 2u);
            size_t failed = 0;
            for (const auto& call : db.calls()) failed += call.result == kHostFailure;
            EXPECT_EQ(failed, 1u);
            EXPECT_EQ(db.outstandingReferences(), 0);
            db.ClearFaults();
        }
    }
}

TEST_F(RemoveObjectTreeTest, RootArrayTooLargeToHoldLeavesTheTreeUntouched) {
    std::vector<uint32_t> channels;
    const uint32_t parent = AddEarlierInterface(2, &channels);
    {
        // Declared before the pointers so that it is destroyed after them, since root holds an
        // object that host made.
        OversizedArrays host;
        KruPtr<IkruObject> real = Fetch(parent);
        host.oversized.insert(real.get());
        const KruPtr<IkruObject> root = KruPtr<IkruObject>::Attach(host.Wrap(real.get()));
        EXPECT_EQ(RemoveObjectTree(Configuration(), root), E_OUTOFMEMORY);
        // Even a caller that wants host failures passed on gets the code.
        EXPECT_EQ(RemoveObjectTree(Configuration(), root, OnHostFailure::kRethrow), E_OUTOFMEMORY);
    }
    // Neither of the two calls above unlinked, committed or removed anything in the database.
    EXPECT_THAT(Calls(), IsEmpty());
    EXPECT_THAT(Array(parent, kTagReferences), ElementsAreArray(channels));
    EXPECT_TRUE(db.object(parent)->committed);
}

TEST_F(RemoveObjectTreeTest, ChildArrayTooLargeToHoldLeavesOnlyThatChild) {
    std::vector<uint32_t> channels;
    const uint32_t parent = AddEarlierInterface(3, &channels);
    {
        OversizedArrays host;
        KruPtr<IkruObject> middle = Fetch(channels[1]);
        host.oversized.insert(middle.get());
        KruPtr<IkruObject> real = Fetch(parent);
        const KruPtr<IkruObject> root = KruPtr<IkruObject>::Attach(host.Wrap(real.get()));
        // Unlike a host failure, a child whose array cannot be held does not stop the walk. The
        // parent goes on without it and the result is still S_OK, whereas the same trouble at the
        // root gives E_OUTOFMEMORY.
        EXPECT_EQ(RemoveObjectTree(Configuration(), root), S_OK);
    }
    EXPECT_FALSE(Exists(parent));
    EXPECT_FALSE(Exists(channels[0]));
    EXPECT_FALSE(Exists(channels[2]));
    // Unlinked from the parent that went on without it; otherwise untouched.
    ASSERT_TRUE(Exists(channels[1]));
    EXPECT_THAT(Array(channels[1], kTagReferencedBy), IsEmpty());
    // The skipped child sees only its own half of the unlinking. A commit here, or an
    // AddToReferenceArray linking it back, would fail the check.
    for (const kru::host::Call& call : db.calls()) {
        if (call.object == channels[1]) {
            EXPECT_EQ(call.method, "IkruObject::RemoveFromReferenceArray");
        }
    }
}

// Objects this system makes never form a cycle, but a host database may
// hold one; the walk must end and remove each object once.
TEST_F(RemoveObjectTreeTest, CycleEntriesAreUnlinkedButNotWalkedAgain) {
    const uint32_t a = db.AddObject(ChannelObjectType);
    const uint32_t b = db.AddObject(ChannelObjectType);
    db.Link(a, b);
    db.Link(b, a);
    db.CommitAll();

    EXPECT_EQ(RemoveObjectTree(Configuration(), Fetch(a)), S_OK);

    std::vector<std::string> expected = {"IkruObject::GetReferenceArray#" + std::to_string(a),
                                         "IkruObject::GetReferenceArray#" + std::to_string(a)};
    Append(expected, Unlink(a, b));
    Append(expected, {"IkruObject::GetReferenceArray#" + std::to_string(b),
                      "IkruObject::GetReferenceArray#" + std::to_string(b)});
    // a is on the path: unlinked from b, not read again.
    Append(expected, Unlink(b, a));
    // The inner object b is finished first, then the walk returns to a. Since a was only unlinked
    // from b, it is still there for its own commit and removal.
    Append(expected, {"IkruObject::Commit#" + std::to_string(b), "IkruObject::GetID#" + std::to_string(b),
                      "IkruConfiguration::RemoveObject#0", "IkruObject::Commit#" + std::to_string(a),
                      "IkruObject::GetID#" + std::to_string(a), "IkruConfiguration::RemoveObject#0"});
    EXPECT_THAT(Calls(), ElementsAreArray(expected));
    EXPECT_THAT(db.objects(), IsEmpty());
}

TEST_F(RemoveObjectTreeTest, LongerCyclesAndSelfReferencesEnd) {
    // In "back to the middle" the walk goes 0, 1, 2 and then finds 1 and 0 in the array of 2. Both
    // are already on the path, so they are only unlinked, and the objects go in the order 2, 1, 0.
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> links;  // by position in `objects`
        int objects;
    } cases[] = {
        {"self", {{0, 0}}, 1},
        {"three", {{0, 1}, {1, 2}, {2, 0}}, 3},
        {"back to the middle", {{0, 1}, {1, 2}, {2, 1}, {2, 0}}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> numbers;
        for (int i = 0; i < c.objects; ++i) numbers.push_back(db.AddObject(ChannelObjectType));
        for (const auto& link : c.links) db.Link(numbers[link.first], numbers[link.second]);
        db.CommitAll();
        EXPECT_EQ(RemoveObjectTree(Configuration(), Fetch(numbers[0])), S_OK);
        EXPECT_THAT(db.objects(), IsEmpty());
        size_t removals = 0;
        for (const kru::host::Call& call : db.calls()) removals += call.method == "IkruConfiguration::RemoveObject";
        // An empty database alone would not show that an object was removed twice; the number of
        // RemoveObject calls does.
        EXPECT_EQ(removals, numbers.size());
        EXPECT_EQ(db.outstandingReferences(), 0);
    }
}

// The walk keeps its path on the heap: a chain far deeper than a recursion
// could follow on a thread's stack is removed, deepest first.
TEST_F(RemoveObjectTreeTest, DeepChainIsRemovedWithoutRecursion) {
    // An object with one child takes seven calls, so a chain of 20000 would record about 140,000
    // of them, and this test compares none.
    db.options().recordCalls = false;
    std::vector<uint32_t> chain = {db.AddObject(ChannelObjectType)};
    for (int i = 1; i < 20000; ++i) {
        chain.push_back(db.AddObject(ChannelObjectType));
        // Links the previous object to the new one, so each object is the only child of the one
        // before it and the depth equals the number of objects.
        db.Link(chain[chain.size() - 2], chain.back());
    }
    db.CommitAll();
    EXPECT_EQ(RemoveObjectTree(Configuration(), Fetch(chain.front())), S_OK);
    EXPECT_THAT(db.objects(), IsEmpty());
}

TEST_F(RemoveObjectTreeTest, NullArgumentsAreRefused) {
    const uint32_t lone = db.AddObject(ChannelObjectType);
    EXPECT_EQ(RemoveObjectTree(Configuration(), KruPtr<IkruObject>()), E_POINTER);
    EXPECT_EQ(RemoveObjectTree(KruPtr<IkruConfiguration>(), Fetch(lone)), E_POINTER);
    // Both arguments are checked before the first host call, so a refusal leaves no trace in the
    // database.
    EXPECT_THAT(Calls(), IsEmpty());
    EXPECT_TRUE(Exists(lone));
}

}  // namespace
