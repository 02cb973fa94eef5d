// The Windows calls the module makes: the registry, the debugger output, the
// ANSI code page conversion, the Windows directory and the readable-memory
// test. On Windows they are the SDK's; elsewhere libkruwin.so provides them
// with the same signatures, error codes and buffer rules.
#pragma once

#include "com.h"

#ifdef _WIN32
#include <sddl.h>
#else
#include "posix/kernel.h"
#endif

#include "unique_handle.h"

// Owners of the handles these calls hand out (unique_handle.h).
struct HkeyTraits {
    using Handle = HKEY;
    static HKEY InvalidValue() noexcept { return nullptr; }
    static void Free(HKEY key) noexcept { (void)RegCloseKey(key); }  // a key always closes
};
using UniqueHkey = UniqueHandle<HkeyTraits>;

// Kernel objects (mutexes, processes): null when empty.
struct KernelHandleTraits {
    using Handle = HANDLE;
    static HANDLE InvalidValue() noexcept { return nullptr; }
    static bool Free(HANDLE handle) noexcept { return CloseHandle(handle) != FALSE; }
};
using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;

// Memory the system allocated for the caller (a security descriptor):
// LocalFree's.
struct LocalMemoryTraits {
    using Handle = HLOCAL;
    static HLOCAL InvalidValue() noexcept { return nullptr; }
    static void Free(HLOCAL memory) noexcept { (void)LocalFree(memory); }  // nothing to do if it fails
};
using UniqueLocalMemory = UniqueHandle<LocalMemoryTraits>;

#ifdef _WIN32
// Files opened with CreateFile: INVALID_HANDLE_VALUE when empty.
struct FileHandleTraits {
    using Handle = HANDLE;
    static HANDLE InvalidValue() noexcept { return INVALID_HANDLE_VALUE; }
    static bool Free(HANDLE handle) noexcept { return CloseHandle(handle) != FALSE; }
};
using UniqueFileHandle = UniqueHandle<FileHandleTraits>;

// Searches of a folder (FindFirstFile): INVALID_HANDLE_VALUE when empty.
struct FindHandleTraits {
    using Handle = HANDLE;
    static HANDLE InvalidValue() noexcept { return INVALID_HANDLE_VALUE; }
    static bool Free(HANDLE search) noexcept { return FindClose(search) != FALSE; }
};
using UniqueFindHandle = UniqueHandle<FindHandleTraits>;

// Loaded DLLs: null when empty.
struct ModuleTraits {
    using Handle = HMODULE;
    static HMODULE InvalidValue() noexcept { return nullptr; }
    static bool Free(HMODULE module) noexcept { return FreeLibrary(module) != FALSE; }
};
using UniqueModule = UniqueHandle<ModuleTraits>;

// Views of a file mapping (MapViewOfFile): null when empty.
struct MappedViewTraits {
    using Handle = void*;
    static void* InvalidValue() noexcept { return nullptr; }
    static bool Free(void* view) noexcept { return UnmapViewOfFile(view) != FALSE; }
};
using UniqueMappedView = UniqueHandle<MappedViewTraits>;
#endif
