// A host call that succeeds but hands back no object: the caller would call
// through null. Throws E_POINTER as a bare result code instead, which the
// callers' catch-alls turn into their failure result.
#pragma once

#include "hostdb/kru_ptr.h"
#include "platform/com.h"

template <class I>
KruPtr<I> RequireObject(KruPtr<I> object) {
    if (!object) throw static_cast<HRESULT>(E_POINTER);
    return object;
}
