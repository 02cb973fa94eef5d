#include "host/launch/host_export.h"

#include "host/launch/module_loader.h"

// The host explorer finds the export by its ordinal.
void* KruFindHostExport(LoadedModule& module, const char* /*name*/, unsigned ordinal) {
    return module.Ordinal(ordinal);
}
