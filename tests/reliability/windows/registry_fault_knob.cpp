#include "tests/reliability/registry_fault_knob.h"

#include <cstring>
#include <map>
#include <string>

namespace kru::test {

namespace {

const char kModuleName[] = "ktPIXOe.kre";

std::vector<RegistryFault> g_faults;
std::map<std::string, unsigned long> g_counts;

// Counts the call and gives the code it fails with (ERROR_SUCCESS: it runs).
LONG Counted(const char* call) {
    // The count rises before the match, so nth starts at 1 and failed calls count too. With a
    // fault {RegOpenKeyExA, 2, ERROR_ACCESS_DENIED} the first opening runs, the second returns the
    // code and the third runs again.
    const unsigned long nth = ++g_counts[call];
    for (const RegistryFault& fault : g_faults) {
        if (fault.call == call && (fault.nth == 0 || fault.nth == nth)) return fault.code;
    }
    return ERROR_SUCCESS;
}

// The real calls, as the module's import table held them.
struct Real {
    decltype(&RegOpenKeyExA) openKey = nullptr;
    decltype(&RegCreateKeyExA) createKey = nullptr;
    decltype(&RegQueryValueExA) queryValue = nullptr;
    decltype(&RegSetValueExA) setValue = nullptr;
    decltype(&RegEnumValueA) enumValue = nullptr;
    decltype(&RegDeleteValueA) deleteValue = nullptr;
} g_real;

// A failure leaves the out-parameters as a failing registry leaves them: an
// out key is null.
LONG WINAPI FailingOpenKey(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
    // ERROR_SUCCESS is zero, so the branch is taken only for a real failure code.
    if (const LONG code = Counted("RegOpenKeyExA")) {
        if (result) *result = nullptr;
        return code;
    }
    return g_real.openKey(key, subKey, options, access, result);
}
LONG WINAPI FailingCreateKey(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM access,
                             LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) {
    if (const LONG code = Counted("RegCreateKeyExA")) {
        if (result) *result = nullptr;
        return code;
    }
    return g_real.createKey(key, subKey, reserved, className, options, access, security, result, disposition);
}
LONG WINAPI FailingQueryValue(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
    // On a failure type, data and size stay as the caller set them.
    if (const LONG code = Counted("RegQueryValueExA")) return code;
    return g_real.queryValue(key, name, reserved, type, data, size);
}
LONG WINAPI FailingSetValue(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    if (const LONG code = Counted("RegSetValueExA")) return code;
    return g_real.setValue(key, name, reserved, type, data, size);
}
LONG WINAPI FailingEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPDWORD type,
                             LPBYTE data, LPDWORD dataSize) {
    if (const LONG code = Counted("RegEnumValueA")) return code;
    return g_real.enumValue(key, index, name, nameSize, reserved, type, data, dataSize);
}
LONG WINAPI FailingDeleteValue(HKEY key, LPCSTR name) {
    if (const LONG code = Counted("RegDeleteValueA")) return code;
    return g_real.deleteValue(key, name);
}

struct Redirect {
    const char* name;
    void* stand_in;
    // Address of the g_real field: filled when redirecting, read back when undoing.
    void** real;
};

// Points the module's import of each named call at its stand-in (or, with
// `undo`, back at the real call). False when the module is not loaded.
bool PatchImports(bool undo, std::string& problem) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(kModuleName));
    if (base == nullptr) {
        problem = std::string(kModuleName) + " is not loaded";
        return false;
    }
    const Redirect redirects[] = {
        {"RegOpenKeyExA", reinterpret_cast<void*>(&FailingOpenKey), reinterpret_cast<void**>(&g_real.openKey)},
        {"RegCreateKeyExA", reinterpret_cast<void*>(&FailingCreateKey), reinterpret_cast<void**>(&g_real.createKey)},
        {"RegQueryValueExA", reinterpret_cast<void*>(&FailingQueryValue), reinterpret_cast<void**>(&g_real.queryValue)},
        {"RegSetValueExA", reinterpret_cast<void*>(&FailingSetValue), reinterpret_cast<void**>(&g_real.setValue)},
        {"RegEnumValueA", reinterpret_cast<void*>(&FailingEnumValue), reinterpret_cast<void**>(&g_real.enumValue)},
        {"RegDeleteValueA", reinterpret_cast<void*>(&FailingDeleteValue),
         reinterpret_cast<void**>(&g_real.deleteValue)},
    };
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    size_t patched = 0;
    // The descriptor array ends with one whose Name is 0; a module without imports has no array,
    // hence the check of VirtualAddress before import is read.
    for (auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         directory.VirtualAddress != 0 && import->Name != 0; ++import) {
        if (_stricmp(reinterpret_cast<const char*>(base + import->Name), "ADVAPI32.dll") != 0) continue;
        // The loader overwrites the FirstThunk array with addresses, so names come from
        // OriginalFirstThunk; both arrays run in parallel and must advance together.
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal holds a number here, not the offset of a name.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (const Redirect& redirect : redirects) {
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), redirect.name) != 0) continue;
                DWORD protection = 0;
                // The import table may be read-only; the previous protection is put back once the
                // slot is written.
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
                if (undo) {
                    slots->u1.Function = reinterpret_cast<ULONG_PTR>(*redirect.real);
                } else {
                    *redirect.real = reinterpret_cast<void*>(slots->u1.Function);
                    slots->u1.Function = reinterpret_cast<ULONG_PTR>(redirect.stand_in);
                }
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
                ++patched;
            }
        }
    }
    // A call whose slot was not found would run uncounted and could not be failed, so any number
    // but six is reported as a problem.
    if (patched != sizeof redirects / sizeof redirects[0]) {
        problem = "found " + std::to_string(patched) + " of the module's registry imports";
        return false;
    }
    return true;
}

}  // namespace

RegistryFaultKnob::RegistryFaultKnob() { PatchImports(/*undo=*/false, problem_); }

RegistryFaultKnob::~RegistryFaultKnob() {
    std::string ignored;
    // Should the module be gone by now, PatchImports returns false and its text is dropped.
    if (problem_.empty()) (void)PatchImports(/*undo=*/true, ignored);
}

void RegistryFaultKnob::Fail(const std::vector<RegistryFault>& faults) {
    g_faults = faults;
    g_counts.clear();
}

std::map<std::string, unsigned long> RegistryFaultKnob::Stop() {
    g_faults.clear();
    std::map<std::string, unsigned long> counts;
    // Naming all six gives a call never made an entry of 0, so a sweep over 1..count makes no run
    // for it.
    for (const char* call : {"RegOpenKeyExA", "RegCreateKeyExA", "RegQueryValueExA", "RegSetValueExA", "RegEnumValueA",
                             "RegDeleteValueA"}) {
        counts[call] = g_counts[call];
    }
    return counts;
}

}  // namespace kru::test
