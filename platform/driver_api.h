// Export and import of the driver libraries' calls: DLLs on Windows, shared
// objects elsewhere. Each library defines its own <NAME>_BUILD while it is
// compiled.
#pragma once

#ifdef _WIN32
#define KRU_DLL_EXPORT __declspec(dllexport)
#define KRU_DLL_IMPORT __declspec(dllimport)
#else
#define KRU_DLL_EXPORT __attribute__((visibility("default")))
#define KRU_DLL_IMPORT __attribute__((visibility("default")))
#endif

// The module's own export: on Windows the .def file exports it by name at
// its ordinal; elsewhere the symbol is made visible.
#ifdef _WIN32
#define KRU_MODULE_EXPORT
#else
#define KRU_MODULE_EXPORT __attribute__((visibility("default")))
#endif
