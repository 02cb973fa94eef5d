#include "hostdb/kru_exception.h"

#include "hostdb/kru_ptr.h"

namespace {

// The text an error object handed out, copied; null is no text.
KruWString Copy(const UniqueBstr& text) { return text ? KruWString(text.get()) : KruWString(); }

}  // namespace

CkruException::CkruException(const char* method, IUnknown* failed, REFIID iid, HRESULT result)
    : std::runtime_error(method != nullptr ? method : ""), hr(result), interfaceId(), helpContext(0) {
    if (failed == nullptr) return;

    KruPtr<ISupportErrorInfo> support;
    if (FAILED(failed->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(support.put()))) || !support)
        return;
    if (support->InterfaceSupportsErrorInfo(iid) != S_OK) return;

    KruPtr<IErrorInfo> info;
    // GetErrorInfo hands over the thread's error object even when we end up
    // not reading it, so the holder must own whatever came back.
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return;

    // The texts are ours to free on every path, the failed copy included.
    UniqueBstr descriptionText, helpFileText, sourceText;
    if (FAILED(info->GetDescription(descriptionText.put()))) return;
    if (FAILED(info->GetGUID(&interfaceId))) return;
    if (FAILED(info->GetHelpContext(&helpContext))) return;
    if (FAILED(info->GetHelpFile(helpFileText.put()))) return;
    if (FAILED(info->GetSource(sourceText.put()))) return;

    description = Copy(descriptionText);
    helpFile = Copy(helpFileText);
    source = Copy(sourceText);
}

CkruException::~CkruException() = default;

void ThrowOnFailure(HRESULT result, const char* method, IUnknown* failed, REFIID iid) {
    if (SUCCEEDED(result)) return;
    throw CkruException(method, failed, iid, result);
}
