#include "boards/naming_lines.h"

const char kMapNotReadLine[] =
    "PIXO KORU: The board map could not be read: the boards are entered under names of this refresh, and the "
    "map, the interface files and pixoconf.ini are left as they are.\n";
const char kWithoutLockLine[] =
    "PIXO KORU: Going on without the board map lock: the map, the interface files and pixoconf.ini are left "
    "as they are.\n";
