// The INI stand-in: an in-memory INI object on IniDocument, written as
// [section] and tag=value lines in insertion order, by rename.
#include "platform/ktini.h"

#include <new>

#include "drivers/common/ini_file.h"
#include "platform/paths.h"

using kru::drivers::IniDocument;
using kru::drivers::SaveIniFile;

// What an IniHandle points to: IniNew allocates it and the caller keeps it until IniDispose.
struct IniObject {
    IniDocument document;
};

namespace {

constexpr int32_t kSuccess = 0;
constexpr int32_t kFailure = 1;

bool AllGiven(const char* a, const char* b) { return a != nullptr && b != nullptr; }

}  // namespace

extern "C" {

KTINI32_API IniHandle IniNew(int32_t /*flags*/) {
    // An exception must not cross the C interface, so a throw from the document becomes this
    // function's failure value, as in the functions below.
    try {
        IniObject* ini = new (std::nothrow) IniObject;
        if (ini != nullptr) ini->document.SetKeySeparator("=");
        return ini;
    } catch (...) {
        return nullptr;
    }
}

KTINI32_API int32_t IniItemExists(IniHandle ini, const char* section, const char* tag) {
    try {
        if (ini == nullptr || !AllGiven(section, tag)) return 0;
        // This is a truth value, 1 for found, unlike the status functions below, where 0 means
        // success.
        return ini->document.Find(section, tag) != nullptr ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

KTINI32_API int32_t IniRemoveItem(IniHandle ini, const char* section, const char* tag) {
    try {
        if (ini == nullptr || !AllGiven(section, tag)) return kFailure;
        return ini->document.Remove(section, tag) ? kSuccess : kFailure;
    } catch (...) {
        return kFailure;
    }
}

KTINI32_API int32_t IniPutString(IniHandle ini, const char* section, const char* tag, const char* value) {
    try {
        // Only a null value is refused here; an empty string goes on to Set, which has the last
        // word.
        if (ini == nullptr || !AllGiven(section, tag) || value == nullptr) return kFailure;
        return ini->document.Set(section, tag, value) ? kSuccess : kFailure;
    } catch (...) {
        return kFailure;
    }
}

KTINI32_API int32_t IniWriteToFile(IniHandle ini, const char* path) {
    try {
        if (ini == nullptr || path == nullptr || *path == '\0') return kFailure;
        // Writing leaves the handle open, so the same document can be changed and written again.
        return SaveIniFile(kru::platform::NativePath(path), ini->document) ? kSuccess : kFailure;
    } catch (...) {
        return kFailure;
    }
}

// Deleting a null handle does nothing; any other must not be used again.
KTINI32_API void IniDispose(IniHandle ini) { delete ini; }

}  // extern "C"
