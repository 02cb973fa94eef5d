/*
 * Erases from the last dot onward in its own by-value copy of the name.
 */
#include "sync/strip_extension.h"

std::string StripExtension(std::string name) {
    const std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}
