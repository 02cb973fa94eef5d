#include "explorer/launch/module_loader.h"

#include <dlfcn.h>

namespace kru::launch {

void LoadedLibraryTraits::Free(Handle handle) noexcept {
    // An unload that fails leaves the library mapped; nothing to undo.
    (void)dlclose(handle);
}

LoadedModule::LoadedModule(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "dlopen of " + path + " failed";
    }
}

void* LoadedModule::Symbol(const char* name) {
    if (!handle_) {
        error_ = "module not loaded";
        return nullptr;
    }
    dlerror();
    void* found = dlsym(handle_.get(), name);
    if (found == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : std::string(name) + " not found";
    }
    return found;
}

void* LoadedModule::Ordinal(unsigned ordinal) {
    if (!handle_) {
        error_ = "module not loaded";
        return nullptr;
    }
    error_ = "exports have no ordinals here (ordinal " + std::to_string(ordinal) + ")";
    return nullptr;
}

}  // namespace kru::launch
