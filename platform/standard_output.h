// Text to the process's standard output in one write, as the C runtime's
// stream would write it (on Windows each line end as CR LF, the stream's
// text mode), without the stream's own pieces: a long report handed to the
// stream goes out in many small writes, and under Wine each of them costs
// the console several requests.
#pragma once

#include <string>

namespace kru::platform {

// Whatever the stream still holds goes first. 0 when all of the text was
// written, else the errno value of the failure (EPIPE for a closed pipe,
// ENOSPC for a full disk, EIO otherwise on Windows).
int WriteStandardOutput(const std::string& text);

}  // namespace kru::platform
