/*
 * Loads a library in the constructor, looks up its exports and unloads it in the destructor, so
 * found pointers must not outlive the object. A failed load or lookup gives null and a text in
 * error_, which later successes leave in place.
 */
#include "platform/module_loader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {
#ifdef _WIN32
std::string LastErrorText(const char* what) {
    return std::string(what) + " failed with error " + std::to_string(GetLastError());
}
#endif
}  // namespace

LoadedModule::LoadedModule(const std::string& path) {
#ifdef _WIN32
    // With this flag the search for the library's own dependencies starts in its folder; Windows
    // defines that only for an absolute path.
    handle_ = reinterpret_cast<void*>(LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (handle_ == nullptr) error_ = LastErrorText(("LoadLibraryExA of " + path).c_str());
#else
    // RTLD_NOW makes an unresolved function fail the load here instead of a later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "dlopen of " + path + " failed";
    }
#endif
}

LoadedModule::~LoadedModule() {
    if (handle_ == nullptr) return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

void* LoadedModule::Symbol(const char* name) {
    if (handle_ == nullptr) {
        error_ = "module not loaded";
        return nullptr;
    }
#ifdef _WIN32
    void* found = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
    if (found == nullptr) error_ = LastErrorText((std::string("GetProcAddress of ") + name).c_str());
#else
    // Clears any earlier error, so that the text read below belongs to this dlsym.
    dlerror();
    void* found = dlsym(handle_, name);
    if (found == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : std::string(name) + " not found";
    }
#endif
    return found;
}

void* LoadedModule::Ordinal(unsigned ordinal) {
    if (handle_ == nullptr) {
        error_ = "module not loaded";
        return nullptr;
    }
#ifdef _WIN32
    // The ordinal travels in the pointer's low 16 bits, so it must not exceed 65535.
    void* found = reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(static_cast<WORD>(ordinal))));
    if (found == nullptr) error_ = LastErrorText(("GetProcAddress of ordinal " + std::to_string(ordinal)).c_str());
    return found;
#else
    error_ = "exports have no ordinals here (ordinal " + std::to_string(ordinal) + ")";
    return nullptr;
#endif
}
