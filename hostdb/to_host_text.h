// Narrow (ANSI code page) text to the host's NUL-terminated UTF-16.
#pragma once

#include <string>

#include "kru_exception.h"

// MultiByteToWideChar with CP_ACP into a buffer of the narrow length plus one
// characters whose first character is NUL beforehand, so a failed conversion
// gives the empty string.
KruWString ToHostText(const std::string& narrow);
