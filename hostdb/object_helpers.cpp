#include "hostdb/object_helpers.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "hostdb/to_host_text.h"

namespace {

// The array the host fills: the references in its first `filled` entries are
// released and the array freed on every path.
class HostArray {
public:
    explicit HostArray(ULONG capacity) : entries_(Allocate(capacity)), capacity_(capacity) {}
    HostArray(const HostArray&) = delete;
    HostArray& operator=(const HostArray&) = delete;
    ~HostArray() {
        for (ULONG i = 0; i < filled_; ++i)
            if (entries_[i] != nullptr) entries_[i]->Release();
    }

    bool allocated() const { return entries_ != nullptr; }
    IkruObject** data() { return entries_.get(); }
    // A host may report more than it was given room for; nothing past the
    // array is ever read or released.
    void SetFilled(ULONG reported) { filled_ = std::min(reported, capacity_); }
    ULONG filled() const { return filled_; }
    IkruObject* operator[](ULONG i) const { return entries_[i]; }

private:
    // A count whose byte size does not fit the address space is a failed
    // allocation like any other, not a std::bad_array_new_length.
    static IkruObject** Allocate(ULONG capacity) {
        // Counted in 64 bits, where the byte size of any count fits.
        if (uint64_t(capacity) * sizeof(IkruObject*) > std::numeric_limits<size_t>::max()) return nullptr;
        return new (std::nothrow) IkruObject*[capacity]();
    }

    std::unique_ptr<IkruObject*[]> entries_;
    ULONG capacity_;
    ULONG filled_ = 0;
};

// The two halves of a pair of references: when the second step fails, the
// first is undone before its failure goes on, so that a pair is never left
// half made. The undo is best effort; its own result is not the one
// reported.
template <class First, class Second, class Undo>
void BothOrNeither(First&& first, Second&& second, Undo&& undo) {
    first();
    try {
        second();
    } catch (...) {
        undo();
        throw;
    }
}

}  // namespace

HRESULT ReadReferenceArray(const KruPtr<IkruObject>& object, KruTag tag, KruObjectList& list, OnHostFailure mode) {
    return RunHostCalls(mode, [&]() -> HRESULT {
        ULONG count = 0;
        checked::GetReferenceArray(object, tag, 0, nullptr, &count);
        if (count == 0) return S_OK;

        HostArray array(count);
        if (!array.allocated()) return E_OUTOFMEMORY;
        // Room in the list first, so that appending cannot fail half way
        // with references taken from the host.
        try {
            list.reserve(list.size() + count);
        } catch (const std::exception&) {
            return E_OUTOFMEMORY;
        }

        // On a failed call the array is only freed: what a failing host
        // left in it carries no reference of ours.
        ULONG filled = 0;
        checked::GetReferenceArray(object, tag, count, array.data(), &filled);
        array.SetFilled(filled);
        for (ULONG i = 0; i < array.filled(); ++i) list.emplace_back(array[i]);
        return S_OK;
    });
}

HRESULT LinkObjects(const KruPtr<IkruObject>& first, const KruPtr<IkruObject>& second, OnHostFailure mode) {
    return RunHostCalls(mode, [&]() -> HRESULT {
        BothOrNeither([&] { checked::AddToReferenceArray(first, kTagReferences, second.get()); },
                      [&] { checked::AddToReferenceArray(second, kTagReferencedBy, first.get()); },
                      [&] { (void)first->RemoveFromReferenceArray(kTagReferences, second.get()); });
        return S_OK;
    });
}

HRESULT UnlinkObjects(const KruPtr<IkruObject>& first, const KruPtr<IkruObject>& second, OnHostFailure mode) {
    return RunHostCalls(mode, [&]() -> HRESULT {
        BothOrNeither([&] { checked::RemoveFromReferenceArray(first, kTagReferences, second.get()); },
                      [&] { checked::RemoveFromReferenceArray(second, kTagReferencedBy, first.get()); },
                      [&] { (void)first->AddToReferenceArray(kTagReferences, second.get()); });
        return S_OK;
    });
}

HRESULT NameObject(const KruPtr<IkruObject>& object, const std::string& name) {
    try {
        const KruWString text = ToHostText(name);
        checked::SetString(object, kTagDisplayName, text.c_str());
        checked::SetI32(object, kTagCreatedByExpert, 1);
        checked::Commit(object);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}
