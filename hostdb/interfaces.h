// The host configuration database interfaces as the module uses them.
//
// COM interfaces: slots 0-2 are IUnknown's and the methods follow in the
// host's slot order. Slots the module does not call are placeholders
// (ReservedN, N being the slot) so that every named method lands in its
// slot; a host answers them however it likes. Every method returns a result
// code, negative on failure. An interface returned through an out parameter
// carries one reference owned by the caller; interfaces and texts passed in
// are lent for the call. Texts are NUL-terminated UTF-16.
#pragma once

#include <cstdint>

#include "platform/com.h"

#define KRU_RESERVED_SLOT(n) virtual HRESULT KRU_CALL Reserved##n() = 0

typedef uint32_t KruTag;

struct IkruObject;
struct IkruQuery;
struct IkruEnumID;

struct IkruQuery : IUnknown {
    virtual HRESULT KRU_CALL AddI32Term(KruTag tag, LONG value) = 0;  // 3
};

struct IkruEnumID : IUnknown {
    // S_FALSE once the enumeration is exhausted.
    virtual HRESULT KRU_CALL Next(ULONG count, GUID* ids, ULONG* fetched) = 0;  // 3
};

struct IkruObject : IUnknown {
    virtual HRESULT KRU_CALL GetID(GUID* id) = 0;  // 3
    KRU_RESERVED_SLOT(4);
    KRU_RESERVED_SLOT(5);
    KRU_RESERVED_SLOT(6);
    virtual HRESULT KRU_CALL Commit(IUnknown** result) = 0;  // 7
    KRU_RESERVED_SLOT(8);
    KRU_RESERVED_SLOT(9);
    virtual HRESULT KRU_CALL SetI32(KruTag tag, LONG value) = 0;   // 10
    virtual HRESULT KRU_CALL SetU32(KruTag tag, ULONG value) = 0;  // 11
    KRU_RESERVED_SLOT(12);
    KRU_RESERVED_SLOT(13);
    virtual HRESULT KRU_CALL SetString(KruTag tag, LPCWSTR text) = 0;  // 14
    KRU_RESERVED_SLOT(15);
    KRU_RESERVED_SLOT(16);
    KRU_RESERVED_SLOT(17);
    KRU_RESERVED_SLOT(18);
    KRU_RESERVED_SLOT(19);
    KRU_RESERVED_SLOT(20);
    KRU_RESERVED_SLOT(21);
    KRU_RESERVED_SLOT(22);
    KRU_RESERVED_SLOT(23);
    KRU_RESERVED_SLOT(24);
    KRU_RESERVED_SLOT(25);
    KRU_RESERVED_SLOT(26);
    KRU_RESERVED_SLOT(27);
    KRU_RESERVED_SLOT(28);
    virtual HRESULT KRU_CALL GetReference(KruTag tag, IkruObject** object) = 0;  // 29
    KRU_RESERVED_SLOT(30);
    KRU_RESERVED_SLOT(31);
    KRU_RESERVED_SLOT(32);
    KRU_RESERVED_SLOT(33);
    KRU_RESERVED_SLOT(34);
    // With capacity 0 and no array only *count is set; otherwise at most
    // capacity entries are filled, each carrying a reference, and *count is
    // the number filled.
    virtual HRESULT KRU_CALL GetReferenceArray(KruTag tag, ULONG capacity, IkruObject** array, ULONG* count) = 0;  // 35
    virtual HRESULT KRU_CALL AddToReferenceArray(KruTag tag, IkruObject* object) = 0;       // 36
    virtual HRESULT KRU_CALL RemoveFromReferenceArray(KruTag tag, IkruObject* object) = 0;  // 37
};

struct IkruConfiguration : IUnknown {
    KRU_RESERVED_SLOT(3);
    KRU_RESERVED_SLOT(4);
    KRU_RESERVED_SLOT(5);
    KRU_RESERVED_SLOT(6);
    virtual HRESULT KRU_CALL CreateObjectQuery(GUID typeId, LONG arg1, LONG arg2, IkruQuery** query) = 0;  // 7
    KRU_RESERVED_SLOT(8);
    KRU_RESERVED_SLOT(9);
    KRU_RESERVED_SLOT(10);
    KRU_RESERVED_SLOT(11);
    virtual HRESULT KRU_CALL Commit(LONG flags, IUnknown** result) = 0;  // 12
    KRU_RESERVED_SLOT(13);
    KRU_RESERVED_SLOT(14);
    KRU_RESERVED_SLOT(15);
    KRU_RESERVED_SLOT(16);
    virtual HRESULT KRU_CALL CreateInstance(GUID typeId, LONG arg, IkruObject** object) = 0;  // 17
    KRU_RESERVED_SLOT(18);
    KRU_RESERVED_SLOT(19);
    virtual HRESULT KRU_CALL RemoveObject(GUID id, IUnknown** result) = 0;  // 20
    KRU_RESERVED_SLOT(21);
    virtual HRESULT KRU_CALL GetObject(GUID id, IkruObject** object) = 0;  // 22
    KRU_RESERVED_SLOT(23);
    KRU_RESERVED_SLOT(24);
    KRU_RESERVED_SLOT(25);
    KRU_RESERVED_SLOT(26);
    KRU_RESERVED_SLOT(27);
    KRU_RESERVED_SLOT(28);
    KRU_RESERVED_SLOT(29);
    virtual HRESULT KRU_CALL EnumObjects(IkruQuery* query, IkruEnumID** ids) = 0;  // 30
};

#undef KRU_RESERVED_SLOT
