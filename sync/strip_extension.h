// A name without its last extension: everything before the last '.', or the
// whole name when it has none ("a.b.c" gives "a.b", ".iid" gives "").
#pragma once

#include <string>

std::string StripExtension(std::string name);
