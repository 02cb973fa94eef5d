#include "explorer/launch/program_folder.h"

#include <windows.h>

#include <vector>

namespace kru::launch {

std::string ProgramFolder() {
    // Paths may exceed any fixed buffer; grow until the name fits.
    for (size_t size = 260; size <= 65536; size *= 2) {
        std::vector<char> buffer(size);
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), DWORD(size));
        if (length == 0) return std::string();
        if (length < size) {
            const std::string file(buffer.data(), length);
            const size_t end = file.find_last_of("\\/");
            return end == std::string::npos ? std::string() : file.substr(0, end);
        }
    }
    return std::string();
}

}  // namespace kru::launch
