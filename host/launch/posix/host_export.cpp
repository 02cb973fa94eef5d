#include "host/launch/host_export.h"

#include "host/launch/module_loader.h"

// Exports carry names only here.
void* KruFindHostExport(LoadedModule& module, const char* name, unsigned /*ordinal*/) { return module.Symbol(name); }
