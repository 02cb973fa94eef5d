// A module whose expert keeps a reference to the host's database after its
// refresh, as a faulty expert would: consolux must say so and exit with 3.
#include "expert/resource_expert_interface.h"
#include "platform/driver_api.h"

namespace {

class LeakyExpert final : public IkruResourceExpert {
public:
    HRESULT KRU_CALL QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IkruResourceExpert) return E_NOINTERFACE;
        *out = static_cast<IkruResourceExpert*>(this);
        AddRef();
        return S_OK;
    }
    ULONG KRU_CALL AddRef() override { return ++references_; }
    ULONG KRU_CALL Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT KRU_CALL SetConfiguration(IkruConfiguration* database, LONG) override {
        // Only the pointer is stored, with no reference taken here; the count changes in Refresh
        // alone.
        database_ = database;
        return S_OK;
    }
    HRESULT KRU_CALL Notify4(LONG) override { return S_OK; }
    HRESULT KRU_CALL Notify5(LONG, LONG) override { return S_OK; }
    HRESULT KRU_CALL Notify6(LONG, LONG) override { return S_OK; }
    HRESULT KRU_CALL Notify7(LONG, LONG, LONG) override { return S_OK; }
    HRESULT KRU_CALL Refresh(void*, LONG) override {
        // Each refresh adds one more reference, so two refreshes leave two. Without an earlier
        // SetConfiguration there is no database, and nothing is kept.
        if (database_ != nullptr) database_->AddRef();  // never given back
        return S_OK;
    }

private:
    // Starts at 0 because the factory below never calls AddRef itself: its QueryInterface raises
    // the count to 1, and that reference belongs to the caller, whose last Release deletes the
    // object.
    ULONG references_ = 0;
    IkruConfiguration* database_ = nullptr;
};

}  // namespace

extern "C" KRU_MODULE_EXPORT HRESULT KRU_CALL kruCreateResourceExpert(CLSID, IkruResourceExpert** expert) {
    if (expert == nullptr) return E_POINTER;
    // The interface asked for is one QueryInterface knows, so the new object always gets its first
    // reference and cannot be left behind at 0.
    return (new LeakyExpert())->QueryInterface(IID_IkruResourceExpert, reinterpret_cast<void**>(expert));
}
