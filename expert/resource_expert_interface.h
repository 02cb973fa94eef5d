// IkruResourceExpert, the interface the host calls on a resource expert, and
// the identifiers of this module's expert.
#pragma once

#include "hostdb/interfaces.h"

inline constexpr CLSID CLSID_ResourceExpert = {
    0x75E73633, 0xAF1A, 0x11D3, {0x8C, 0x20, 0x00, 0x50, 0x04, 0x9F, 0xD5, 0xA6}};
inline constexpr IID IID_IkruResourceExpert = {
    0x9E56F481, 0x227F, 0x11D3, {0xBF, 0xFF, 0x00, 0x60, 0x97, 0xB7, 0x80, 0x02}};

struct IkruResourceExpert : IUnknown {
    // The database is lent: the expert keeps the pointer and takes no
    // reference on it.
    virtual HRESULT KRU_CALL SetConfiguration(IkruConfiguration* database, LONG reserved) = 0;  // 3
    // Slots 4 to 7: host notifications the expert accepts and ignores.
    virtual HRESULT KRU_CALL Notify4(LONG a) = 0;                  // 4
    virtual HRESULT KRU_CALL Notify5(LONG a, LONG b) = 0;          // 5
    virtual HRESULT KRU_CALL Notify6(LONG a, LONG b) = 0;          // 6
    virtual HRESULT KRU_CALL Notify7(LONG a, LONG b, LONG c) = 0;  // 7
    // Kind 1 brings the database up to date with the installed boards.
    virtual HRESULT KRU_CALL Refresh(void* target, LONG kind) = 0;  // 8
};

// The module's only export: the class id by value and where to store the
// expert, which then carries one reference for the caller.
typedef HRESULT(KRU_CALL* KruCreateResourceExpertFn)(CLSID classId, IkruResourceExpert** expert);
// Its name, and the ordinal by which a Windows host finds it.
inline constexpr char kCreateResourceExpertName[] = "kruCreateResourceExpert";
inline constexpr unsigned kCreateResourceExpertOrdinal = 6;
