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
        const HRESULT result = ReadReferenceArray(object, kTagReferences, references, true);
        if (result < 0) return result;
        path_.push_back(Frame{std::move(object), std::move(references), 0, identity});
        return S_OK;
    }

    void Run() {
        while (!path_.empty()) {
            Frame& top = path_.back();
            if (top.next < top.references.size()) {
                KruPtr<IkruObject> entry = top.references[top.next++];
                UnlinkObjects(top.object, entry, true);
                // A referenced object whose own removal cannot start (no
                // memory for its list) stays; its referencing object goes on.
                const void* identity = Identity(entry);
                if (!OnPath(identity)) Enter(std::move(entry), identity);
                continue;
            }
            checked::Commit(top.object);
            const GUID id = checked::GetID(top.object);
            checked::RemoveObject(database_, id);
            path_.pop_back();
        }
    }

private:
    bool OnPath(const void* identity) const {
        for (const Frame& frame : path_) {
            if (frame.identity == identity) return true;
        }
        return false;
    }

    KruPtr<IkruConfiguration> database_;
    std::vector<Frame> path_;
};

}  // namespace

HRESULT RemoveObjectTree(KruPtr<IkruConfiguration> database, KruPtr<IkruObject> object, bool rethrow) {
    if (!database || !object) return E_POINTER;
    Walk walk(std::move(database));
    try {
        const void* identity = Identity(object);
        const HRESULT result = walk.Enter(std::move(object), identity);
        if (result < 0) return result;
        walk.Run();
        return S_OK;
    } catch (const CkruException& failure) {
        if (rethrow) throw;
        return failure.hr;
    }
}
