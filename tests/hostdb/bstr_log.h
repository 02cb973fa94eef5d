// Which BSTRs the code under test gave back to SysFreeString. Seen only
// where a test program can stand between the module code and the platform's
// SysFreeString (native); elsewhere Tracked() is false and Freed() tells
// nothing.
#pragma once

#include "platform/com.h"

namespace kru::test::bstr_log {
bool Tracked();
void Clear();
bool Freed(BSTR text);
}  // namespace kru::test::bstr_log
