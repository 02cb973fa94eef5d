#include "explorer/launch/module_loader.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <set>
#include <utility>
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

// Appends a name to a list separated by ", ".
void AddToList(std::string& list, const std::string& name) { list += (list.empty() ? "" : ", ") + name; }

// The module's imports, each with the file the loader would take for its
// DLL (empty when it finds none). Throws as PeImage does.
std::vector<std::pair<PeImport, std::string>> ImportsAndTheirFiles(const std::string& modulePath) {
    const std::vector<std::string> folders = SearchFolders(FolderOf(modulePath));
    std::vector<std::pair<PeImport, std::string>> imports;
    for (PeImport& import : PeImage(modulePath).Imports()) {
        std::string found = FindDll(folders, import.moduleName);
        imports.emplace_back(std::move(import), std::move(found));
    }
    return imports;
}

const char kNotFound[] = "imported DLL not found beside the module or on the search path: ";

// What of the module's imports the loader could not satisfy: the imported
// DLLs found nowhere it looks, else a DLL found that does not load (with what
// it lacks in turn, a few levels deep) or lacks a function the module
// imports from it. Empty when every import is there.
std::string MissingImport(const std::string& modulePath, int levels) {
    std::vector<std::pair<PeImport, std::string>> imports;
    try {
        imports = ImportsAndTheirFiles(modulePath);
    } catch (const std::exception& error) {
        return std::string("its import table cannot be read: ") + error.what();
    }
    std::string notFound;
    std::string unusable;
    for (const auto& [import, found] : imports) {
        if (found.empty()) {
            AddToList(notFound, import.moduleName);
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
            if (GetProcAddress(dll.get(), function.c_str()) == nullptr) {
                unusable = "the imported " + import.moduleName + " (" + found + ") has no function " + function;
                break;
            }
        }
        for (const uint16_t ordinal : import.ordinals) {
            if (unusable.empty() && GetProcAddress(dll.get(), MAKEINTRESOURCEA(ordinal)) == nullptr) {
                unusable = "the imported " + import.moduleName + " (" + found + ") has no function at ordinal " +
                           std::to_string(ordinal);
            }
        }
    }
    if (!notFound.empty()) return kNotFound + notFound;
    return unusable;
}

// What makes the module unfit to be handed to the loader, read from the
// files alone: headers or an import table that cannot be read (the loader
// of Wine faults on some), or functions it imports that a DLL found where
// the loader looks does not export (Wine's loader would put a stub there,
// which fails at the first call). A DLL found nowhere, or one whose own
// export table cannot be read, is left to the loader (the DLLs found
// nowhere are named with the missing functions). Empty when fit.
std::string UnfitForLoading(const std::string& modulePath) {
    std::vector<std::pair<PeImport, std::string>> imports;
    try {
        imports = ImportsAndTheirFiles(modulePath);
    } catch (const std::exception& error) {
        return std::string("its headers or its import table cannot be read: ") + error.what();
    }
    std::string lacking;
    std::string notFound;
    for (const auto& [import, found] : imports) {
        if (found.empty()) {
            AddToList(notFound, import.moduleName);
            continue;
        }
        std::set<std::string> names;
        std::set<uint32_t> ordinals;
        try {
            for (const PeExport& entry : PeImage(found).Exports().entries) {
                ordinals.insert(entry.ordinal);
                if (!entry.name.empty()) names.insert(entry.name);
            }
        } catch (const std::exception&) {
            continue;  // the loader then says what is wrong with it
        }
        std::string missing;
        for (const std::string& function : import.functions) {
            if (names.count(function) == 0) AddToList(missing, function);
        }
        for (const uint16_t ordinal : import.ordinals) {
            if (ordinals.count(ordinal) == 0) AddToList(missing, "ordinal " + std::to_string(ordinal));
        }
        if (!missing.empty()) {
            lacking +=
                (lacking.empty() ? "" : "; ") + import.moduleName + " (" + found + ") does not export " + missing;
        }
    }
    if (lacking.empty()) return lacking;
    // Said too, as the loader would have said it.
    if (!notFound.empty()) lacking += std::string("; ") + kNotFound + notFound;
    return "functions it imports are not exported: " + lacking;
}

}  // namespace

void LoadedLibraryTraits::Free(Handle handle) noexcept {
    // An unload that fails leaves the DLL mapped; nothing to undo.
    (void)FreeLibrary(static_cast<HMODULE>(handle));
}

LoadedModule::LoadedModule(const std::string& path) {
    const std::string full = WindowsFullPath(path);
    const std::string unfit = UnfitForLoading(full);
    if (!unfit.empty()) {
        error_ = "not handed to the loader: " + unfit;
        return;
    }
    handle_.reset(reinterpret_cast<void*>(LoadLibraryExA(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)));
    if (handle_) return;
    error_ = LastErrorText("LoadLibraryExA of " + full);
    const std::string missing = MissingImport(full, /*levels=*/3);
    if (!missing.empty()) error_ += ": " + missing;
}

void* LoadedModule::Symbol(const char* name) {
    if (!handle_) {
        error_ = "module not loaded";
        return nullptr;
    }
    void* found = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_.get()), name));
    if (found == nullptr) error_ = LastErrorText(std::string("GetProcAddress of ") + name);
    return found;
}

void* LoadedModule::Ordinal(unsigned ordinal) {
    if (!handle_) {
        error_ = "module not loaded";
        return nullptr;
    }
    void* found = reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(handle_.get()), MAKEINTRESOURCEA(static_cast<WORD>(ordinal))));
    if (found == nullptr) error_ = LastErrorText("GetProcAddress of ordinal " + std::to_string(ordinal));
    return found;
}

}  // namespace kru::launch
