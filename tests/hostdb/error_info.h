// Error objects for tests: real ones made and posted through the platform's
// OLE calls, and a mock whose reads can fail one by one.
#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "hostdb/kru_exception.h"
#include "tests/hostdb/fake_host.h"

namespace kru::test {

struct ErrorTexts {
    KruWString description;
    GUID guid;
    DWORD helpContext;
    KruWString helpFile;
    KruWString source;
};

// Posts a real error object for the calling thread, as a failing host does.
void PostError(const ErrorTexts& texts);
// Takes and releases whatever error object the thread still holds; true when
// there was one.
bool TakePostedError();

class MockErrorInfo : public IErrorInfo {
public:
    // By default every read succeeds with these values; each text is a fresh
    // BSTR, remembered in handedOut.
    explicit MockErrorInfo(ErrorTexts values);
    ~MockErrorInfo();

    HRESULT KRU_CALL QueryInterface(REFIID iid, void** out) override;
    ULONG KRU_CALL AddRef() override { return refs.Add(); }
    ULONG KRU_CALL Release() override { return refs.Drop(); }
    MOCK_METHOD(HRESULT, GetGUID, (GUID * guid), (override, Calltype(KRU_CALL)));
    MOCK_METHOD(HRESULT, GetSource, (BSTR * source), (override, Calltype(KRU_CALL)));
    MOCK_METHOD(HRESULT, GetDescription, (BSTR * description), (override, Calltype(KRU_CALL)));
    MOCK_METHOD(HRESULT, GetHelpFile, (BSTR * helpFile), (override, Calltype(KRU_CALL)));
    MOCK_METHOD(HRESULT, GetHelpContext, (DWORD * helpContext), (override, Calltype(KRU_CALL)));

    // Answers a text read with a fresh BSTR and `result`.
    HRESULT HandText(const KruWString& text, BSTR* out, HRESULT result);

    ErrorTexts values;
    RefCount refs;
    std::vector<BSTR> handedOut;
};

}  // namespace kru::test
