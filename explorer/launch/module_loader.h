// LoadedModule: a shared library or DLL loaded by full path for the life of
// the owner.
//
// native: dlopen with RTLD_NOW | RTLD_LOCAL. Windows: LoadLibraryExA with
// LOAD_WITH_ALTERED_SEARCH_PATH, so the DLLs beside the module are found.
// A failed load leaves the owner empty (loaded() false) with the reason in
// Error(); nothing throws.
#pragma once

#include <string>

namespace kru::launch {

class LoadedModule {
public:
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // The exported symbol, or null (the reason then in Error()).
    void* Symbol(const char* name);
    // The export at that ordinal on Windows; always null natively, where
    // exports have names only.
    void* Ordinal(unsigned ordinal);
    // The last failure of this owner; empty when there was none.
    std::string Error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace kru::launch
