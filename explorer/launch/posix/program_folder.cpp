/*
 * Reads the program's own path from /proc/self/exe and cuts it at the last slash, giving an empty
 * string on failure.
 */
#include "explorer/launch/program_folder.h"

#include <unistd.h>

#include <vector>

namespace kru::launch {

std::string ProgramFolder() {
    // Paths may exceed any fixed buffer; grow until the name fits.
    for (size_t size = 260; size <= 65536; size *= 2) {
        std::vector<char> buffer(size);
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), size);
        if (length < 0) return std::string();
        // readlink truncates silently, so a completely filled buffer may hold a cut path: 260
        // bytes are retried with 520.
        if (size_t(length) < size) {
            const std::string file(buffer.data(), size_t(length));
            const size_t end = file.find_last_of('/');
            return end == std::string::npos ? std::string() : file.substr(0, end);
        }
    }
    return std::string();
}

}  // namespace kru::launch
