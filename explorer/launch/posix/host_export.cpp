#include "explorer/launch/host_export.h"

#include "explorer/launch/module_loader.h"

namespace kru::launch {

// Exports carry names only here.
void* FindHostExport(LoadedModule& module, const char* name, unsigned /*ordinal*/) { return module.Symbol(name); }

}  // namespace kru::launch
