#include "drivers/pixocfm/data_folder.h"

#include <string_view>

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/winapi.h"

namespace kru::drivers {

namespace {

constexpr std::size_t kMaxNameBytes = 255;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether text is `upper` (in capitals) without regard to ASCII letter case.
bool EqualsUpper(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (Upper(text[i]) != upper[i]) return false;
    }
    return true;
}

// Windows opens these as devices in any folder and with any extension; a
// console or port read could block the caller.
bool IsDeviceName(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices) {
        if (EqualsUpper(stem, device)) return true;
    }
    return stem.size() == 4 && (EqualsUpper(stem.substr(0, 3), "COM") || EqualsUpper(stem.substr(0, 3), "LPT")) &&
           stem[3] >= '0' && stem[3] <= '9';
}

std::string DataFolder() {
    const auto configured = kru::platform::GetEnv("PIXO_DATA_DIR");
    if (configured && !configured->empty()) return *configured;
    char windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
    // Zero means the call failed; a length of MAX_PATH or more means the buffer was too small and
    // holds no usable path.
    if (length == 0 || length >= MAX_PATH) return std::string();
    return std::string(windows, length) + "\\PIXO";
}

}  // namespace

bool IsPlainFileName(const char* name) {
    if (name == nullptr) return false;
    const std::string_view text(name);
    if (text.empty() || text.size() > kMaxNameBytes) return false;
    for (const char c : text) {
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return text.find("..") == std::string_view::npos && !IsDeviceName(text);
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
