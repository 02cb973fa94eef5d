#include "explorer/launch/registry_text.h"

namespace kru::launch {

// The native registry calls keep their keys in the hive file.
bool RegistryIsHiveFile() { return true; }

}  // namespace kru::launch
