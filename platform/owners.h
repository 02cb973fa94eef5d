// Owners of the handles the module opens: registry keys, INI objects,
// interface files and kernel objects. Each closes its handle when it goes.
#pragma once

#include "platform/ktini.h"
#include "platform/pixocfm.h"
#include "platform/unique_handle.h"
#include "platform/winapi.h"

struct CloseRegistryKey {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using UniqueHkey = UniqueHandle<HKEY, CloseRegistryKey>;

struct DisposeIni {
    void operator()(IniHandle ini) const noexcept { IniDispose(ini); }
};
using UniqueIni = UniqueHandle<IniHandle, DisposeIni>;

struct DisposeInterfaceFile {
    void operator()(InterfaceFile* file) const noexcept { imgrDispose(file); }
};
using UniqueInterfaceFile = UniqueHandle<InterfaceFile*, DisposeInterfaceFile>;

struct CloseKernelHandle {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using UniqueKernelHandle = UniqueHandle<HANDLE, CloseKernelHandle>;
