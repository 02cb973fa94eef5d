// Opening a file to read only when it is a regular file. A FIFO, a device or
// a folder in place of a file is refused without blocking: a plain open of a
// FIFO waits for a writer, and a device may read without end.
#pragma once

#include <cstdio>
#include <string>

#include "platform/unique_handle.h"

namespace kru::platform {

enum class OpenStatus {
    kOpened,
    kMissing,     // no such file (nor folder on its path)
    kNotRegular,  // a FIFO, device, folder or anything else
    kUnreadable,  // there, but the system refuses to open or read it (permissions, I/O)
};

// How the file is opened: to read it, or to append to it (made when missing,
// never through a link, each write going to the end).
enum class OpenMode { kRead, kAppend };

// Opens the file at the native path (binary); *file is the open stream (the
// caller closes it) when the status is kOpened, else nullptr. Only a file
// that is not there is kMissing: any other refusal is kUnreadable, and
// *reason (when given) then holds the system's words for it.
OpenStatus OpenRegularFile(const std::string& path, std::FILE** file, OpenMode mode = OpenMode::kRead,
                           std::string* reason = nullptr);

// The owner of a stream OpenRegularFile opened: nullptr when empty, closed
// with fclose.
struct StdioFileTraits {
    using Handle = std::FILE*;
    static std::FILE* InvalidValue() noexcept { return nullptr; }
    static bool Free(std::FILE* file) noexcept { return std::fclose(file) == 0; }
};
using UniqueStdioFile = UniqueHandle<StdioFileTraits>;

}  // namespace kru::platform
