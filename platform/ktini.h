// The INI library (KTINI32): an in-memory INI object whose sections and
// items keep their insertion order, written out as [section] and tag=value
// lines.
#pragma once

#include <cstdint>

#include "driver_api.h"
#include "unique_handle.h"

#ifdef KTINI32_BUILD
#define KTINI32_API KRU_DLL_EXPORT
#else
#define KTINI32_API KRU_DLL_IMPORT
#endif

struct IniObject;
typedef IniObject* IniHandle;

extern "C" {
// A new, empty object, or null when memory runs out.
KTINI32_API IniHandle IniNew(int32_t flags);
// Non-zero when the item is present. A null handle has no items.
KTINI32_API int32_t IniItemExists(IniHandle ini, const char* section, const char* tag);
// 0 when the item was removed, non-zero when it was not there.
KTINI32_API int32_t IniRemoveItem(IniHandle ini, const char* section, const char* tag);
// Adds or replaces the item; 0 on success.
KTINI32_API int32_t IniPutString(IniHandle ini, const char* section, const char* tag, const char* value);
// Writes the object to the file at path, replacing it by rename; 0 on success.
KTINI32_API int32_t IniWriteToFile(IniHandle ini, const char* path);
KTINI32_API void IniDispose(IniHandle ini);
}

// The owner of an INI object (unique_handle.h).
struct IniTraits {
    using Handle = IniHandle;
    static IniHandle InvalidValue() noexcept { return nullptr; }
    static void Free(IniHandle ini) noexcept { IniDispose(ini); }
};
using UniqueIni = UniqueHandle<IniTraits>;
