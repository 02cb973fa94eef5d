#include "drivers/pixocfm/data_folder.h"

#include <cstring>

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/winapi.h"

namespace kru::drivers {

namespace {

constexpr std::size_t kMaxNameBytes = 255;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows opens these as devices in any folder and with any extension; a
// console or port read could block the caller.
bool IsDeviceName(const std::string& name) {
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = Upper(c);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices) {
        if (stem == device) return true;
    }
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '0' &&
           stem[3] <= '9';
}

std::string DataFolder() {
    const auto configured = kru::platform::GetEnv("PIXO_DATA_DIR");
    if (configured && !configured->empty()) return *configured;
    char windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::string();
    return std::string(windows, length) + "\\PIXO";
}

}  // namespace

bool IsPlainFileName(const char* name) {
    if (name == nullptr) return false;
    const std::size_t length = std::strlen(name);
    if (length == 0 || length > kMaxNameBytes) return false;
    const std::string text(name, length);
    if (text.find_first_of("/\\:") != std::string::npos || text.find("..") != std::string::npos) return false;
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return !IsDeviceName(text);
}

IniFileCache& DataFiles() {
    static IniFileCache cache;
    return cache;
}

std::string DataFilePath(const char* name) {
    if (!IsPlainFileName(name)) return std::string();
    const std::string folder = DataFolder();
    if (folder.empty()) return std::string();
    // Found whatever the letter case of its name, as Windows finds it.
    return kru::platform::WithCaseOnDisk(kru::platform::NativePath(folder + "\\" + name));
}

}  // namespace kru::drivers
