// The module's version, readable without loading it: `readelf -p .kru_version ktPIXOe.kre`.
// (The Windows module carries it in its version resource.)
#include "kru_version.h"

__attribute__((used, section(".kru_version"))) extern const char kruModuleVersion[] =
    KRU_MODULE_FILE_NAME " " KRU_VERSION_STRING;
