/*
 * Looks up an export by ordinal on Windows and by name elsewhere.
 */
#include "platform/host_export.h"

#include "platform/module_loader.h"

void* KruFindHostExport(LoadedModule& module, const char* name, unsigned ordinal) {
#ifdef _WIN32
    (void)name;
    return module.Ordinal(ordinal);
#else
    (void)ordinal;
    return module.Symbol(name);
#endif
}
