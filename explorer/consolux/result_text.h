// A result code as consolux reports it: "S_OK", "E_FAIL (0x80004005)", or
// the bare hexadecimal number for a code without a known name.
#pragma once

#include <string>

#include "platform/com.h"

namespace kru::consolux {

std::string ResultText(HRESULT result);

}  // namespace kru::consolux
