// COM base types shared by the module, the stand-in host and the drivers.
//
// On 32-bit Windows these are the SDK's own (objbase.h, oleauto.h); elsewhere
// they come from the project's POSIX layer, which keeps the Windows binary
// shapes: 32-bit HRESULT, UTF-16 WCHAR, length-prefixed BSTR, 16-byte GUID.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
// wingdi.h maps GetObject to GetObjectA; the host interfaces have a method of
// that name.
#ifdef GetObject
#undef GetObject
#endif
#define KRU_CALL __stdcall
#else
#include "posix/wintypes.h"
#include "posix/ole.h"
#define KRU_CALL
#endif

#include <cstdint>
#include <type_traits>

#include "unique_handle.h"

static_assert(sizeof(HRESULT) == 4, "HRESULT must be 32 bits on every target");
static_assert(sizeof(WCHAR) == 2, "host texts are UTF-16");
static_assert(sizeof(GUID) == 16, "GUID is the 16-byte Windows structure");

// The owner of a text a call handed out as a BSTR (an error object's
// description, say): null when empty, freed with SysFreeString.
struct BstrTraits {
    using Handle = BSTR;
    static BSTR InvalidValue() noexcept { return nullptr; }
    static void Free(BSTR text) noexcept { SysFreeString(text); }
};
using UniqueBstr = UniqueHandle<BstrTraits>;
