#include "sync/remove_object_tree.h"

#include <vector>

#include "hostdb/checked.h"
#include "hostdb/ids.h"
#include "hostdb/object_helpers.h"

namespace {

// Objects are told apart by the interface pointer the host hands out for
// them. GetID would be exact, but it is a database call that the host records
// and that a tree makes only after its children are gone; calling it earlier,
// or asking QueryInterface for the COM identity, would add calls to every
// ordinary tree. A host that hands out several pointers for one object only
// weakens the test, not the end of the walk: every step down is taken right
// after unlinking the entry it follows, so a walk takes at most as many steps
// as the tree has links.
const void* Identity(const KruPtr<IkruObject>& object) { return object.get(); }

// One object of the walk: the recursion of the depth-first removal kept on
// the heap, so that a long chain of references cannot exhaust the stack.
struct Frame {
    KruPtr<IkruObject> object;
    KruObjectList references;
    size_t next = 0;
    const void* identity = nullptr;
};

class Walk {
public:
    explicit Walk(KruPtr<IkruConfiguration> database) : database_(std::move(database)) {}
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Innermost first, as the frames of a recursion would unwind.
    ~Walk() {
        while (!path_.empty()) path_.pop_back();
    }

    // Reads the object's references and puts it on the path; a failure code
    // (no memory for the list) leaves the object untouched and off the path.
    HRESULT Enter(KruPtr<IkruObject> object, const void* identity) {
        KruObjectList references;
        const HRESULT result = ReadReferenceArray(object, kTagReferences, references, OnHostFailure::kRethrow);
        if (result < 0) return result;
        path_.push_back(Frame{std::move(object), std::move(references), 0, identity});
        return S_OK;
    }

    // On a failure the walk ends where it is. Every object on the path
    // below the root, and the entry just unlinked, was taken out of its
    // referencing object's array and is not removed: each is linked back,
    // so that the next pass finds it again through the root.
    void Run() {
        try {
            Steps();
        } catch (...) {
            LinkBack();
            throw;
        }
    }

private:
    void Steps() {
        while (!path_.empty()) {
            Frame& top = path_.back();
            if (top.next < top.references.size()) {
                KruPtr<IkruObject> entry = top.references[top.next++];
                UnlinkObjects(top.object, entry, OnHostFailure::kRethrow);
                // A referenced object whose own removal cannot start (no
                // memory for its list) stays; its referencing object goes on.
                const void* identity = Identity(entry);
                if (OnPath(identity)) continue;
                unlinked_ = entry;
                (void)Enter(std::move(entry), identity);
                unlinked_.reset();
                continue;
            }
            checked::Commit(top.object);
            const GUID id = checked::GetID(top.object);
            checked::RemoveObject(database_, id);
            path_.pop_back();
        }
    }

    // Best effort, innermost first: a failure here is not the one reported.
    void LinkBack() noexcept {
        if (unlinked_ && !path_.empty()) Relink(path_.back().object, unlinked_);
        for (size_t i = path_.size(); i > 1; --i) Relink(path_[i - 2].object, path_[i - 1].object);
        unlinked_.reset();
    }
    static void Relink(const KruPtr<IkruObject>& referencing, const KruPtr<IkruObject>& referenced) noexcept {
        // Not the failure reported: a link that cannot be made back leaves
        // the object where only its own removal finds it.
        try {
            (void)LinkObjects(referencing, referenced, OnHostFailure::kReturnCode);
        } catch (...) {}
    }

    bool OnPath(const void* identity) const {
        for (const Frame& frame : path_) {
            if (frame.identity == identity) return true;
        }
        return false;
    }

    KruPtr<IkruConfiguration> database_;
    std::vector<Frame> path_;
    KruPtr<IkruObject> unlinked_;  // unlinked from the top of the path, not yet entered
};

}  // namespace

HRESULT RemoveObjectTree(KruPtr<IkruConfiguration> database, KruPtr<IkruObject> object, OnHostFailure mode) {
    if (!database || !object) return E_POINTER;
    Walk walk(std::move(database));
    return RunHostCalls(mode, [&]() -> HRESULT {
        const void* identity = Identity(object);
        const HRESULT result = walk.Enter(std::move(object), identity);
        if (result < 0) return result;
        walk.Run();
        return S_OK;
    });
}

void DiscardObjectTree(const KruPtr<IkruConfiguration>& database, const KruPtr<IkruObject>& object) noexcept {
    // Best effort: what cannot be removed stays, and nothing leaves.
    try {
        (void)RemoveObjectTree(database, object, OnHostFailure::kReturnCode);
    } catch (...) {}
}
