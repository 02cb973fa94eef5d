// LoadedModule: a shared library or DLL loaded by full path for the life of
// the owner.
//
// native: dlopen with RTLD_NOW | RTLD_LOCAL (dlerror names a library that
// is missing). Windows: LoadLibraryExA with LOAD_WITH_ALTERED_SEARCH_PATH of
// the full path with backslashes (a path with slashes is turned into one), so
// the DLLs beside the module are found. Before the load the module's
// headers and import table are read and every function it imports from a
// DLL found beside it or on the search path is looked up in that DLL's
// export table: a module that fails either is not loaded, and Error() names
// what is wrong or every function that is missing. A failed load reads the module's
// import table and names the imported DLLs found nowhere the loader looks, or
// the DLL that does not load or lacks a function the module imports.
// A failed load leaves the owner empty (loaded() false) with the reason in
// Error(); nothing throws.
#pragma once

#include <string>

#include "platform/unique_handle.h"

namespace kru::launch {

// A loaded library's handle; Free (dlclose or FreeLibrary) is defined by the
// platform's side of the loader.
struct LoadedLibraryTraits {
    using Handle = void*;
    static Handle InvalidValue() noexcept { return nullptr; }
    static void Free(Handle handle) noexcept;
};
using UniqueLoadedLibrary = UniqueHandle<LoadedLibraryTraits>;

class LoadedModule {
public:
    explicit LoadedModule(const std::string& path);
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return static_cast<bool>(handle_); }
    // The exported symbol, or null (the reason then in Error()).
    void* Symbol(const char* name);
    // The export at that ordinal on Windows; always null natively, where
    // exports have names only.
    void* Ordinal(unsigned ordinal);
    // The last failure of this owner; empty when there was none.
    std::string Error() const { return error_; }

private:
    UniqueLoadedLibrary handle_;
    std::string error_;
};

}  // namespace kru::launch
