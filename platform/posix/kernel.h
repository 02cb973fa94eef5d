// The Windows calls of kernel32 and advapi32 that the module uses, on POSIX
// (libkruwin.so).
//
// Registry: a hive file named by KRU_REGISTRY (registry-editor export text)
// and its log beside it ("<hive>.log"), read again when they change; every
// change is appended to the log under an advisory lock, the log is synced
// at a key's close a second after a change (RegCloseKey gives
// ERROR_WRITE_FAULT when that fails) and at the process's end, and folded into the hive (new file, rename) when it grows past it;
// without KRU_REGISTRY an empty registry in memory for the process
// (registry_hive.h). The calls return the Win32 error codes Windows returns
// and follow its buffer rules. A hive file that does not parse makes every
// call on it fail with ERROR_BADDB and is never written.
#pragma once

#include "wintypes.h"

#if defined(KRUWIN_BUILD)
#define KRUWIN_API __attribute__((visibility("default")))
#else
#define KRUWIN_API
#endif

struct KruRegistryKey;
typedef KruRegistryKey* HKEY;
typedef HKEY* PHKEY;

#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define DELETE 0x00010000L
#define READ_CONTROL 0x00020000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_ALL 0x001F0000L
#define SYNCHRONIZE 0x00100000L
#define MUTEX_MODIFY_STATE 0x0001
#define SDDL_REVISION_1 1
#define MAXIMUM_ALLOWED 0x02000000L
#define KEY_READ ((STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & (~SYNCHRONIZE))
#define KEY_WRITE ((STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & (~SYNCHRONIZE))
#define KEY_ALL_ACCESS                                                                                      \
    ((STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS | \
      KEY_NOTIFY | KEY_CREATE_LINK) &                                                                       \
     (~SYNCHRONIZE))

extern "C" {
KRUWIN_API LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
KRUWIN_API LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM access,
                                void* security, PHKEY result, LPDWORD disposition);
KRUWIN_API LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                 LPDWORD dataSize);
KRUWIN_API LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                               DWORD dataSize);
KRUWIN_API LONG RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD reserved,
                              LPDWORD type, LPBYTE data, LPDWORD dataSize);
// Subkeys in the registry's order (names compared without regard to case);
// the class is always empty and the time always zero.
KRUWIN_API LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR className,
                              LPDWORD classSize, PFILETIME lastWriteTime);
// What a key holds: the counts of its subkeys and values and the longest
// name and data among them (without terminators); the class is always empty,
// no security is told and the time is always zero.
KRUWIN_API LONG RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                                 LPDWORD longestSubKey, LPDWORD longestClass, LPDWORD values, LPDWORD longestValueName,
                                 LPDWORD longestValueData, LPDWORD securitySize, PFILETIME lastWriteTime);
KRUWIN_API LONG RegDeleteValueA(HKEY key, LPCSTR valueName);
KRUWIN_API LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
KRUWIN_API LONG RegCloseKey(HKEY key);

// Test-only fault knob. KRU_REGISTRY_FAIL holds entries "Call@n=code"
// separated by commas (e.g. "RegSetValueExA@2=5,RegOpenKeyExA@*=2"): the
// n-th call of that function (1-based; "*" for every call) fails with that
// Win32 code without doing its work, its out-parameters as a real failure
// leaves them (an out key is set to null). The variable is read again
// whenever the environment changed; a changed text restarts the counts,
// and entries that do not read are ignored. Counted: RegOpenKeyExA, RegCreateKeyExA, RegQueryValueExA,
// RegSetValueExA, RegEnumValueA, RegEnumKeyExA, RegQueryInfoKeyA, RegDeleteValueA
// and RegDeleteKeyA; RegCloseKey always closes. Unset, nothing fails.
// KruRegistryCallCount: the calls of that function counted so far;
// KruRegistryResetCallCounts starts the counts again.
KRUWIN_API DWORD KruRegistryCallCount(LPCSTR call);
KRUWIN_API void KruRegistryResetCallCounts();

// Named mutexes, machine-wide: each name is a lock file beside the hive,
// "<KRU_REGISTRY>.mutex.<name>" (characters other than letters, digits,
// '.', '-' and '_' become '_'), locked with flock. Every CreateMutexA opens
// the file afresh, so two handles exclude each other also within one
// process; a handle that owns the mutex may take it again (it counts).
// A holder that ends (or closes its handle) without ReleaseMutex leaves the
// mutex abandoned: the next wait takes it and returns WAIT_ABANDONED.
// Without KRU_REGISTRY the registry belongs to the process alone and so
// does the mutex: waits are granted at once. An unnamed mutex is refused
// (null). A security descriptor that grants Everyone (WD) access makes the
// lock file one every user can open (mode 0666, set when this user owns it);
// without one the file gets the mode the umask leaves. The lock file stays
// when the handle goes.
KRUWIN_API HANDLE CreateMutexA(SECURITY_ATTRIBUTES* security, BOOL initialOwner, LPCSTR name);
// The mutex's lock file when it is there (it is not made); null otherwise. Without KRU_REGISTRY every name is there.
// The access is not checked.
KRUWIN_API HANDLE OpenMutexA(DWORD access, BOOL inheritHandle, LPCSTR name);
// The string form of a security descriptor with a DACL alone: "D:" and ACEs
// "(A;;<rights>;;;<SID>)", whose rights are kept unread and of whose SIDs only
// Everyone (WD) means anything here. FALSE for any other text. The descriptor is freed with LocalFree.
KRUWIN_API BOOL ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR text, DWORD revision,
                                                                     PSECURITY_DESCRIPTOR* descriptor, PULONG size);
KRUWIN_API HLOCAL LocalFree(HLOCAL memory);
// WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT or WAIT_FAILED. Test knob:
// KRU_MUTEX_WAIT_MS (decimal) caps every bounded wait on a mutex, read at
// every wait.
KRUWIN_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// FALSE when the handle does not own the mutex.
KRUWIN_API BOOL ReleaseMutex(HANDLE handle);
KRUWIN_API BOOL CloseHandle(HANDLE handle);

// Appends the text to KRU_DEBUG_LOG (looked up again when the environment
// changed) or standard error.
KRUWIN_API void OutputDebugStringA(LPCSTR text);
// CP_ACP is Windows-1252 here; other code pages are refused (0).
KRUWIN_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceBytes, LPWSTR dest,
                                   int destChars);
// KRU_WINDIR, or the current directory; the length without the terminator,
// or the size needed (terminator included) when the buffer is too small.
KRUWIN_API UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
// The entries of an INI file's section as "key=value" strings, each ended by
// a zero byte and the list by one more; the length without the last zero
// byte. A list that does not fit is cut and size - 2 returned. A file or
// section that is missing gives 0 and an empty list.
KRUWIN_API DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName);
// Non-zero when any byte of the range cannot be read; never faults.
KRUWIN_API BOOL IsBadReadPtr(const void* pointer, UINT_PTR size);
}
