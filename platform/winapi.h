// The Windows calls the module makes: the registry, the debugger output, the
// ANSI code page conversion, the Windows directory and the readable-memory
// test. On Windows they are the SDK's; elsewhere libkruwin.so provides them
// with the same signatures, error codes and buffer rules.
#pragma once

#include "com.h"

#ifdef _WIN32
#include <sddl.h>
#else
#include "posix/kernel.h"
#endif
