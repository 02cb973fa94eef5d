// The host configuration database interfaces as the module uses them.
//
// COM interfaces: slots 0-2 are IUnknown's and the methods follow in the
// host's slot order, as interface_slots.h lists them. Slots the module does
// not call are placeholders (ReservedN, N being the slot) so that every
// named method lands in its slot; a host answers them however it likes.
// Every method returns a result
// code, negative on failure. An interface returned through an out parameter
// carries one reference owned by the caller; interfaces and texts passed in
// are lent for the call. Texts are NUL-terminated UTF-16.
#pragma once

#include <cstdint>

#include "hostdb/interface_slots.h"
#include "platform/com.h"

typedef uint32_t KruTag;

struct IkruObject;
struct IkruQuery;
struct IkruEnumID;

#define KRU_DECLARE_METHOD(slot, name, parameters, arguments) virtual HRESULT KRU_CALL name parameters = 0;
#define KRU_DECLARE_RESERVED(slot) virtual HRESULT KRU_CALL Reserved##slot() = 0;

struct IkruQuery : IUnknown {
    KRU_QUERY_SLOTS(KRU_DECLARE_METHOD, KRU_DECLARE_RESERVED)
};

struct IkruEnumID : IUnknown {
    KRU_ENUMID_SLOTS(KRU_DECLARE_METHOD, KRU_DECLARE_RESERVED)
};

struct IkruObject : IUnknown {
    KRU_OBJECT_SLOTS(KRU_DECLARE_METHOD, KRU_DECLARE_RESERVED)
};

struct IkruConfiguration : IUnknown {
    KRU_CONFIGURATION_SLOTS(KRU_DECLARE_METHOD, KRU_DECLARE_RESERVED)
};

#undef KRU_DECLARE_METHOD
#undef KRU_DECLARE_RESERVED
