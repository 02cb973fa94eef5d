// How a host finds a module's export: by its ordinal on Windows, as the
// host explorer does, and by name where exports carry names only.
#pragma once

namespace kru::launch {

class LoadedModule;

// Null when the module lacks it; the reason is then in module.Error().
void* FindHostExport(LoadedModule& module, const char* name, unsigned ordinal);

}  // namespace kru::launch
