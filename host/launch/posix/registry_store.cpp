#include "host/launch/registry_text.h"

// The native registry calls keep their keys in the hive file.
bool KruRegistryIsHiveFile() { return true; }
