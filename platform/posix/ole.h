// OLE error objects and BSTRs on POSIX, provided by libkruole.so.
//
// The module and every host link the same library, as both use oleaut32 on
// Windows: an error object a host posts with SetErrorInfo is the one the
// module takes with GetErrorInfo (one per thread), and a BSTR is freed by the
// allocator that made it. A BSTR points at its first character; the 32-bit
// byte length precedes it and a NUL follows it.
#pragma once

#include "wintypes.h"

#if defined(KRUOLE_BUILD)
#define KRUOLE_API __attribute__((visibility("default")))
#else
#define KRUOLE_API
#endif

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* guid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;
};

struct ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(REFGUID guid) = 0;
    virtual HRESULT SetSource(LPOLESTR source) = 0;
    virtual HRESULT SetDescription(LPOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD helpContext) = 0;
};

struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ICreateErrorInfo = {
    0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

extern "C" {
// Posts (or, with null, clears) the calling thread's error object; takes a
// reference on it. The reserved value must be 0.
KRUOLE_API HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands the calling thread's error object to the caller, who owns the
// reference, and clears it: S_OK with an object, S_FALSE and null without.
KRUOLE_API HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
KRUOLE_API HRESULT CreateErrorInfo(ICreateErrorInfo** info);
// Null in gives null out; null is also returned when memory runs out.
KRUOLE_API BSTR SysAllocString(const OLECHAR* text);
KRUOLE_API BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
KRUOLE_API void SysFreeString(BSTR text);
KRUOLE_API UINT SysStringLen(BSTR text);
}
