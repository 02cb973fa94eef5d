#include "explorer/launch/module_loader.h"

#include <windows.h>

namespace kru::launch {

namespace {
std::string LastErrorText(const std::string& what) {
    return what + " failed with error " + std::to_string(GetLastError());
}
}  // namespace

LoadedModule::LoadedModule(const std::string& path) {
    handle_ = reinterpret_cast<void*>(LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (handle_ == nullptr) error_ = LastErrorText("LoadLibraryExA of " + path);
}

LoadedModule::~LoadedModule() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* LoadedModule::Symbol(const char* name) {
    if (handle_ == nullptr) {
        error_ = "module not loaded";
        return nullptr;
    }
    void* found = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
    if (found == nullptr) error_ = LastErrorText(std::string("GetProcAddress of ") + name);
    return found;
}

void* LoadedModule::Ordinal(unsigned ordinal) {
    if (handle_ == nullptr) {
        error_ = "module not loaded";
        return nullptr;
    }
    void* found = reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(static_cast<WORD>(ordinal))));
    if (found == nullptr) error_ = LastErrorText("GetProcAddress of ordinal " + std::to_string(ordinal));
    return found;
}

}  // namespace kru::launch
