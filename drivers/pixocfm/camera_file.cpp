#include "drivers/pixocfm/camera_file.h"

#include <cstring>

#include "drivers/pixocfm/data_folder.h"

namespace kru::drivers {

bool IsCameraFile(const char* name) noexcept {
    try {
        const std::string path = DataFilePath(name);
        if (path.empty()) return false;
        IniParseResult result;
        const std::shared_ptr<const IniDocument> document = DataFiles().Load(path, result);
        return document != nullptr && document->HasSection("camera");
    } catch (...) {
        return false;
    }
}

unsigned char ReadCameraInfo(const char* fileName, char (&copy)[kCameraNameSize]) noexcept {
    if (fileName == nullptr) return 0;
    const void* end = std::memchr(fileName, '\0', kCameraNameSize);
    if (end == nullptr) return 0;
    std::memcpy(copy, fileName, static_cast<const char*>(end) - fileName + 1);
    return IsCameraFile(copy) ? 1 : 0;
}

}  // namespace kru::drivers
