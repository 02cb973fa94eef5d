// A stand-in for a host whose reference-array count is too large for any
// allocation: every IkruObject it hands out forwards to the stand-in host's
// object, except that a chosen object answers the count query (capacity 0)
// with more entries than memory can hold. Objects handed back through it are wrapped too, and
// wrapped objects passed in are unwrapped, so the host only ever sees its own.
//
// The count is one that still has a valid array size: 2^32 - 1 pointers of
// 8 bytes exceed any memory here, and on 32-bit targets 2^29 - 1 pointers
// (2 GiB) do not fit beside the program in its address space.
#pragma once

#include <memory>
#include <set>

#include "hostdb/ids.h"
#include "hostdb/kru_ptr.h"

namespace kru::test {

class OversizedArrays {
public:
    // Objects (by the host's own pointer) whose count query is oversized.
    std::set<const IkruObject*> oversized;

    // A new proxy of `real` with one reference for the caller.
    IkruObject* Wrap(IkruObject* real);
    // The host's object behind a proxy; any other pointer as it is.
    IkruObject* Unwrap(IkruObject* object) const;

private:
    friend class ProxyObject;
    std::set<const IkruObject*> proxies_;
};

#define KRU_PROXY_RESERVED(n) \
    HRESULT KRU_CALL Reserved##n() override { return E_NOTIMPL; }

class ProxyObject final : public IkruObject {
public:
    ProxyObject(OversizedArrays& owner, IkruObject* real) : owner_(owner), real_(real) {}

    HRESULT KRU_CALL QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IkruObject) {
            AddRef();
            *out = static_cast<IkruObject*>(this);
            return S_OK;
        }
        // Error information and everything else: the host's own object.
        return real_->QueryInterface(iid, out);
    }
    ULONG KRU_CALL AddRef() override { return ++refs_; }
    ULONG KRU_CALL Release() override {
        const ULONG count = --refs_;
        if (count == 0) delete this;
        return count;
    }
    HRESULT KRU_CALL GetID(GUID* id) override { return real_->GetID(id); }
    HRESULT KRU_CALL Commit(IUnknown** result) override { return real_->Commit(result); }
    HRESULT KRU_CALL SetI32(KruTag tag, LONG value) override { return real_->SetI32(tag, value); }
    HRESULT KRU_CALL SetU32(KruTag tag, ULONG value) override { return real_->SetU32(tag, value); }
    HRESULT KRU_CALL SetString(KruTag tag, LPCWSTR text) override { return real_->SetString(tag, text); }
    HRESULT KRU_CALL GetReference(KruTag tag, IkruObject** object) override {
        const HRESULT hr = real_->GetReference(tag, object);
        if (object && *object) *object = Exchange(*object);
        return hr;
    }
    HRESULT KRU_CALL GetReferenceArray(KruTag tag, ULONG capacity, IkruObject** array, ULONG* count) override {
        if (capacity == 0 && owner_.oversized.count(real_.get()) != 0) {
            if (count) *count = sizeof(void*) == 4 ? 0x1FFFFFFFu : 0xFFFFFFFFu;
            return S_OK;
        }
        const HRESULT hr = real_->GetReferenceArray(tag, capacity, array, count);
        if (hr >= 0 && array && count) {
            for (ULONG i = 0; i < *count && i < capacity; ++i) {
                if (array[i]) array[i] = Exchange(array[i]);
            }
        }
        return hr;
    }
    HRESULT KRU_CALL AddToReferenceArray(KruTag tag, IkruObject* object) override {
        return real_->AddToReferenceArray(tag, owner_.Unwrap(object));
    }
    HRESULT KRU_CALL RemoveFromReferenceArray(KruTag tag, IkruObject* object) override {
        return real_->RemoveFromReferenceArray(tag, owner_.Unwrap(object));
    }

    IkruObject* real() const { return real_.get(); }

    KRU_OBJECT_SLOTS(KRU_SLOT_NONE, KRU_PROXY_RESERVED)

private:
    ~ProxyObject() { owner_.proxies_.erase(this); }

    // Trades the host's reference for one on a new proxy.
    IkruObject* Exchange(IkruObject* real) {
        IkruObject* proxy = owner_.Wrap(real);
        real->Release();
        return proxy;
    }

    OversizedArrays& owner_;
    KruPtr<IkruObject> real_;
    ULONG refs_ = 0;
};

#undef KRU_PROXY_RESERVED

inline IkruObject* OversizedArrays::Wrap(IkruObject* real) {
    auto* proxy = new ProxyObject(*this, real);
    proxies_.insert(proxy);
    proxy->AddRef();
    return proxy;
}

inline IkruObject* OversizedArrays::Unwrap(IkruObject* object) const {
    if (proxies_.count(object) == 0) return object;
    return static_cast<ProxyObject*>(object)->real();
}

}  // namespace kru::test
