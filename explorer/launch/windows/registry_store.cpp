#include "explorer/launch/registry_text.h"

namespace kru::launch {

// The system's registry, shared by every process of the machine.
bool RegistryIsHiveFile() { return false; }

}  // namespace kru::launch
