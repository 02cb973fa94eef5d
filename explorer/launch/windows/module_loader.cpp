#include "explorer/launch/module_loader.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <vector>

#include "explorer/launch/pe_image.h"
#include "platform/winapi.h"

namespace kru::launch {

namespace {

std::string LastErrorText(const std::string& what) {
    return what + " failed with error " + std::to_string(GetLastError());
}

// The full path with backslashes: LOAD_WITH_ALTERED_SEARCH_PATH looks beside
// the module only for a path in that form. GetFullPathNameA turns slashes
// into backslashes and a relative path into a full one.
std::string WindowsFullPath(const std::string& path) {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetFullPathNameA(path.c_str(), DWORD(buffer.size()), buffer.data(), nullptr);
        if (length == 0) return path;  // the load itself then names what is wrong
        if (length < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(length);
    }
}

std::string FolderOf(const std::string& path) {
    const size_t end = path.find_last_of('\\');
    return end == std::string::npos ? std::string() : path.substr(0, end);
}

bool IsFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Where the loader looks for a DLL that a module loaded with
// LOAD_WITH_ALTERED_SEARCH_PATH imports: the module's folder, the current
// folder, the system folder, the Windows folder, then PATH.
std::vector<std::string> SearchFolders(const std::string& moduleFolder) {
    std::vector<std::string> folders = {moduleFolder};
    char buffer[MAX_PATH + 1];
    DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    if (length != 0 && length < sizeof buffer) folders.emplace_back(buffer, length);
    length = GetSystemDirectoryA(buffer, sizeof buffer);
    if (length != 0 && length < sizeof buffer) folders.emplace_back(buffer, length);
    length = GetWindowsDirectoryA(buffer, sizeof buffer);
    if (length != 0 && length < sizeof buffer) folders.emplace_back(buffer, length);
    if (const char* path = std::getenv("PATH")) {
        const std::string list = path;
        for (size_t start = 0; start <= list.size();) {
            const size_t end = std::min(list.find(';', start), list.size());
            if (end > start) folders.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    return folders;
}

std::string FindDll(const std::vector<std::string>& folders, const std::string& name) {
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "\\" + name;
        if (IsFile(candidate)) return candidate;
    }
    return std::string();
}

// What of the module's imports the loader could not satisfy: the imported
// DLLs found nowhere it looks, else a DLL found that does not load (with what
// it lacks in turn, a few levels deep) or lacks a function the module
// imports from it. Empty when every import is there.
std::string MissingImport(const std::string& modulePath, int levels) {
    std::vector<PeImport> imports;
    try {
        imports = PeImage(modulePath).Imports();
    } catch (const std::exception& error) {
        return std::string("its import table cannot be read: ") + error.what();
    }
    const std::vector<std::string> folders = SearchFolders(FolderOf(modulePath));
    std::string notFound;
    std::string unusable;
    for (const PeImport& import : imports) {
        const std::string found = FindDll(folders, import.moduleName);
        if (found.empty()) {
            notFound += (notFound.empty() ? "" : ", ") + import.moduleName;
            continue;
        }
        if (!unusable.empty()) continue;
        const UniqueModule dll(LoadLibraryExA(found.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
        if (!dll) {
            unusable = LastErrorText("the imported " + import.moduleName + " was found as " + found + ", but its load");
            const std::string lacking = levels > 1 ? MissingImport(found, levels - 1) : std::string();
            if (!lacking.empty()) unusable += ": " + lacking;
            continue;
        }
        for (const std::string& function : import.functions) {
            const char* wanted = function[0] == '#'
                                     ? MAKEINTRESOURCEA(static_cast<WORD>(std::stoul(function.substr(1))))
                                     : function.c_str();
            if (GetProcAddress(dll.get(), wanted) == nullptr) {
                unusable = "the imported " + import.moduleName + " (" + found + ") has no function " + function;
                break;
            }
        }
    }
    if (!notFound.empty()) {
        return "imported DLL not found beside the module or on the search path: " + notFound;
    }
    return unusable;
}

}  // namespace

LoadedModule::LoadedModule(const std::string& path) {
    const std::string full = WindowsFullPath(path);
    handle_ = reinterpret_cast<void*>(LoadLibraryExA(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (handle_ != nullptr) return;
    error_ = LastErrorText("LoadLibraryExA of " + full);
    const std::string missing = MissingImport(full, /*levels=*/3);
    if (!missing.empty()) error_ += ": " + missing;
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
