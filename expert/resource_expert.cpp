/*
 * Implements the reference-counted expert object and starts the synchronisation pass from Refresh.
 * SetConfiguration must supply a database first, because Refresh fails without one; the other
 * notifications just report success.
 */
#include "expert/resource_expert.h"

#include "expert/pass_result.h"
#include "sync/synchronize.h"

ResourceExpert::ResourceExpert() : refCount(0), database(nullptr) {}

ResourceExpert::~ResourceExpert() = default;

HRESULT KRU_CALL ResourceExpert::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IkruResourceExpert) {
        // The reference belongs to whoever receives the pointer and is given back through Release.
        AddRef();
        *object = static_cast<IkruResourceExpert*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG KRU_CALL ResourceExpert::AddRef() { return ++refCount; }

ULONG KRU_CALL ResourceExpert::Release() {
    // Kept in a local because the member is gone once the object deletes itself.
    const ULONG count = --refCount;
    if (count == 0) delete this;
    return count;
}

HRESULT KRU_CALL ResourceExpert::SetConfiguration(IkruConfiguration* newDatabase, LONG) {
    database = newDatabase;
    return S_OK;
}

HRESULT KRU_CALL ResourceExpert::Notify4(LONG) { return S_OK; }
HRESULT KRU_CALL ResourceExpert::Notify5(LONG, LONG) { return S_OK; }
HRESULT KRU_CALL ResourceExpert::Notify6(LONG, LONG) { return S_OK; }
HRESULT KRU_CALL ResourceExpert::Notify7(LONG, LONG, LONG) { return S_OK; }

HRESULT KRU_CALL ResourceExpert::Refresh(void* target, LONG kind) {
    // Other kinds succeed before the target or database is checked.
    if (kind != 1) return S_OK;
    if (target == nullptr) return E_INVALIDARG;
    if (database == nullptr) return E_FAIL;
    return RunPass([this] { Synchronize(database); });
}
