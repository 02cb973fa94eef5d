#include "host/launch/registry_text.h"

// The system's registry, shared by every process of the machine.
bool KruRegistryIsHiveFile() { return false; }
