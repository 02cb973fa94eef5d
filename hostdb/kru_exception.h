// CkruException: a failed host call, with the host's error information.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/com.h"

using KruWString = std::basic_string<WCHAR>;

// Thrown by value, caught by reference. what() is the method text, for
// example "IkruObject::SetString". Construction captures the error object the
// host posted for the calling thread, if the failing interface supports error
// information for iid; the three texts stay empty unless every read of that
// object succeeded. The capture never throws out of the constructor except
// for a failed string allocation.
class CkruException : public std::runtime_error {
public:
    CkruException(const char* method, IUnknown* failed, REFIID iid, HRESULT result);
    ~CkruException() override;

    CkruException(const CkruException&) = default;
    CkruException& operator=(const CkruException&) = default;

    HRESULT hr;
    KruWString description;
    GUID interfaceId;
    DWORD helpContext;
    KruWString helpFile;
    KruWString source;
};

// Returns when result is 0 or more; otherwise throws a CkruException made
// from the method text, the failing interface, its IID and the result.
void ThrowOnFailure(HRESULT result, const char* method, IUnknown* failed, REFIID iid);

// What a helper over the checked calls does with a failed host call: pass
// the CkruException on, or return its hr.
enum class OnHostFailure { kRethrow, kReturnCode };

// The one place where a CkruException becomes a result code: runs `steps`
// and returns their result; a CkruException they raise passes on or becomes
// its hr, as `mode` says. No other exception is caught.
template <class Steps>
HRESULT RunHostCalls(OnHostFailure mode, Steps&& steps) {
    try {
        return steps();
    } catch (const CkruException& failure) {
        if (mode == OnHostFailure::kRethrow) throw;
        return failure.hr;
    }
}
