// The pass's own failures, raised at the step where they arise as a bare
// result code (HRESULT, 32-bit on both targets), not a CkruException (that
// is the checked:: calls'). Refresh hands such a code to the host unchanged;
// the catch-alls of the stages, boards and channels turn it into their
// failure result like any other exception.
#pragma once

#include "hostdb/kru_ptr.h"
#include "platform/com.h"

// Throws the code bare.
[[noreturn]] inline void ThrowResult(HRESULT code) { throw code; }

// Throws a negative code bare; returns any other, S_FALSE included.
inline HRESULT ThrowIfFailed(HRESULT code) {
    if (code < 0) ThrowResult(code);
    return code;
}

// A host call that succeeded but handed back no object: the caller would call
// through null. Throws E_POINTER bare instead; returns the object otherwise.
template <class I>
KruPtr<I> ThrowIfNull(KruPtr<I> object) {
    if (!object) ThrowResult(E_POINTER);
    return object;
}
