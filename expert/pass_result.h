// RunPass: what a synchronisation pass raises, as the result code the host
// gets back from Refresh.
//
// A bare result code (HRESULT, the type ThrowIfFailed throws) passes through
// unchanged; anything else, CkruException included, becomes E_FAIL. Nothing
// escapes: with the runtime linked statically into the module, an exception
// could not be caught on the host's side.
#pragma once

#include "platform/com.h"

template <class Pass>
HRESULT RunPass(Pass&& pass) noexcept {
    try {
        pass();
        return S_OK;
    } catch (HRESULT code) {
        return code;
    } catch (...) {
        return E_FAIL;
    }
}
