// Interface names and value names compared as Windows compares file names
// and registry names: without regard to letter case (in the ANSI code page).
#pragma once

#include <string>
#include <string_view>

// The name with every letter in one case: two names that Windows takes for
// one file (img0, IMG0) fold to the same text.
std::string FoldedName(std::string_view name);
