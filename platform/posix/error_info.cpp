// The error object (IErrorInfo and ICreateErrorInfo on one object) and the
// per-thread slot that SetErrorInfo and GetErrorInfo share.
#include <atomic>
#include <new>
#include <optional>
#include <string>

#include "platform/posix/ole.h"

namespace {

// Filled through ICreateErrorInfo and read through IErrorInfo: both bases work on the same fields
// and share one reference count, so either interface pointer keeps the whole object alive.
class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    // IUnknown, reached through either base.
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // IUnknown is answered with the IErrorInfo base whichever interface was asked, because COM
        // tells objects apart by comparing their IUnknown pointers.
        if (riid == IID_IUnknown || riid == IID_IErrorInfo) {
            *object = static_cast<IErrorInfo*>(this);
        } else if (riid == IID_ICreateErrorInfo) {
            *object = static_cast<ICreateErrorInfo*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return references_.fetch_add(1) + 1; }
    ULONG Release() override {
        // The decision rests on the value this call's own subtraction returned. Reading the
        // counter again could let two threads both see 0 and delete twice.
        const ULONG left = references_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

    // IErrorInfo
    HRESULT GetGUID(GUID* guid) override {
        if (guid == nullptr) return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override { return Copy(source_, source); }
    HRESULT GetDescription(BSTR* description) override { return Copy(description_, description); }
    HRESULT GetHelpFile(BSTR* helpFile) override { return Copy(helpFile_, helpFile); }
    HRESULT GetHelpContext(DWORD* helpContext) override {
        if (helpContext == nullptr) return E_INVALIDARG;
        *helpContext = helpContext_;
        return S_OK;
    }

    // ICreateErrorInfo
    HRESULT SetGUID(REFGUID guid) override {
        guid_ = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR source) override { return Store(source, source_); }
    HRESULT SetDescription(LPOLESTR description) override { return Store(description, description_); }
    HRESULT SetHelpFile(LPOLESTR helpFile) override { return Store(helpFile, helpFile_); }
    HRESULT SetHelpContext(DWORD helpContext) override {
        helpContext_ = helpContext;
        return S_OK;
    }

private:
    using Text = std::optional<std::u16string>;

    // A text never set reads back as a null BSTR.
    static HRESULT Copy(const Text& text, BSTR* out) {
        if (out == nullptr) return E_INVALIDARG;
        *out = nullptr;
        // A text set to "" is different: it gives a BSTR of length 0, not null. The caller frees
        // what it receives.
        if (!text) return S_OK;
        *out = SysAllocStringLen(text->data(), UINT(text->size()));
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT Store(const OLECHAR* in, Text& text) {
        try {
            // Null clears the text. The new string is built before the assignment, so a failed
            // allocation leaves the old text in place.
            text = in != nullptr ? Text(std::u16string(in)) : Text();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // Starts at 1, the reference that CreateErrorInfo hands to its caller.
    std::atomic<ULONG> references_{1};
    GUID guid_{};
    Text source_;
    Text description_;
    Text helpFile_;
    DWORD helpContext_ = 0;
};

// The thread's posted object; released when the thread ends.
struct ThreadSlot {
    // The slot owns one reference to this object.
    IErrorInfo* info = nullptr;
    ~ThreadSlot() {
        if (info != nullptr) info->Release();
    }
};
thread_local ThreadSlot slot;

}  // namespace

extern "C" {

KRUOLE_API HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
    if (reserved != 0) return E_INVALIDARG;
    // Taken before the old object is released: when the same object is posted twice, releasing
    // first could destroy it while it is being stored.
    if (info != nullptr) info->AddRef();
    IErrorInfo* old = slot.info;
    slot.info = info;
    if (old != nullptr) old->Release();
    return S_OK;
}

KRUOLE_API HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info) {
    if (reserved != 0 || info == nullptr) return E_INVALIDARG;
    *info = slot.info;
    // The slot's reference passes to the caller, hence no AddRef here. The slot is now empty, so a
    // second call gives null and S_FALSE.
    slot.info = nullptr;
    return *info != nullptr ? S_OK : S_FALSE;
}

KRUOLE_API HRESULT CreateErrorInfo(ICreateErrorInfo** info) {
    if (info == nullptr) return E_INVALIDARG;
    // A failed allocation gives null here instead of an exception, which must not cross the C
    // interface.
    auto* object = new (std::nothrow) ErrorObject;
    *info = object;
    return object != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // extern "C"
