// RaisingResult: the result code of a synchronisation pass, raised bare on
// failure (unlike the checked:: calls, which raise a CkruException).
//
// Assigning a negative code stores it and then throws the code itself, a
// bare HRESULT (32-bit on both targets), not a CkruException; Refresh hands
// such a code to the host unchanged. Non-negative codes, S_FALSE included,
// are stored without throwing.
#pragma once

#include "platform/com.h"

class RaisingResult {
public:
    RaisingResult() noexcept = default;

    RaisingResult& operator=(HRESULT code) {
        code_ = code;
        if (code < 0) throw code;
        return *this;
    }

    HRESULT get() const noexcept { return code_; }

private:
    HRESULT code_ = S_OK;
};
