#include "explorer/launch/host_export.h"

#include "explorer/launch/module_loader.h"

namespace kru::launch {

// The host explorer finds the export by its ordinal.
void* FindHostExport(LoadedModule& module, const char* /*name*/, unsigned ordinal) { return module.Ordinal(ordinal); }

}  // namespace kru::launch
