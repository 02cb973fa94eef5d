/*
 * Gives tests error objects of two kinds. A real one is built from a set of texts, posted to the
 * calling thread and can be taken off again. A mock answers its reads from stored values by
 * default, passing each text through one helper that allocates the string and records its pointer.
 */
#include "tests/hostdb/error_info.h"

#include "hostdb/kru_ptr.h"

namespace kru::test {

void PostError(const ErrorTexts& texts) {
    KruPtr<ICreateErrorInfo> create;
    ASSERT_EQ(S_OK, CreateErrorInfo(create.put()));
    // The setters take writable texts.
    KruWString description = texts.description, helpFile = texts.helpFile, source = texts.source;
    create->SetDescription(&description[0]);
    create->SetGUID(texts.guid);
    create->SetHelpContext(texts.helpContext);
    create->SetHelpFile(&helpFile[0]);
    create->SetSource(&source[0]);
    KruPtr<IErrorInfo> info;
    ASSERT_EQ(S_OK, create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(info.put())));
    ASSERT_EQ(S_OK, SetErrorInfo(0, info.get()));
}

bool TakePostedError() {
    KruPtr<IErrorInfo> info;
    // GetErrorInfo empties the thread's slot and passes its reference to `info`, which releases it
    // on return; with nothing posted it answers S_FALSE.
    return GetErrorInfo(0, info.put()) == S_OK && info;
}

MockErrorInfo::MockErrorInfo(ErrorTexts texts) : values(std::move(texts)) {
    using ::testing::_;
    using ::testing::DoAll;
    using ::testing::Invoke;
    using ::testing::Return;
    using ::testing::SetArgPointee;
    ON_CALL(*this, GetDescription).WillByDefault(Invoke([this](BSTR* out) {
        return HandText(values.description, out, S_OK);
    }));
    ON_CALL(*this, GetHelpFile).WillByDefault(Invoke([this](BSTR* out) {
        return HandText(values.helpFile, out, S_OK);
    }));
    ON_CALL(*this, GetSource).WillByDefault(Invoke([this](BSTR* out) { return HandText(values.source, out, S_OK); }));
    // SetArgPointee copies the GUID here, as it does the help context below, so later changes to
    // `values` reach only the text reads.
    ON_CALL(*this, GetGUID).WillByDefault(DoAll(SetArgPointee<0>(values.guid), Return(S_OK)));
    ON_CALL(*this, GetHelpContext).WillByDefault(DoAll(SetArgPointee<0>(values.helpContext), Return(S_OK)));
}

MockErrorInfo::~MockErrorInfo() = default;

HRESULT MockErrorInfo::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IErrorInfo) return E_NOINTERFACE;
    *out = static_cast<IErrorInfo*>(this);
    refs.Add();
    return S_OK;
}

HRESULT MockErrorInfo::HandText(const KruWString& text, BSTR* out, HRESULT result) {
    *out = SysAllocString(text.c_str());
    // Recorded even when `result` is a failure.
    handedOut.push_back(*out);
    return result;
}

}  // namespace kru::test
