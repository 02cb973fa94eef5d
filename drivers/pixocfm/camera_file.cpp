/*
 * Decides whether a name refers to a camera file and records the answer in CameraInfo. The
 * constructor copies the name into its own buffer first, then has IsCameraFile resolve that copy
 * and load it through the shared cache.
 */
#include "drivers/pixocfm/camera_file.h"

#include <cstring>

#include "drivers/pixocfm/data_folder.h"
#include "platform/pixocfm.h"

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
}  // namespace kru::drivers

CameraInfo::CameraInfo(const char* fileName, bool reserved) : valid(0), fileName_(), flags_(reserved ? 1u : 0u) {
    if (fileName == nullptr) return;
    // The caller's slot may hold anything; copy at most what ours holds.
    const void* end = std::memchr(fileName, '\0', kCameraNameSize);
    // Without a terminator the name stays empty and valid stays 0, as for null.
    if (end == nullptr) return;
    std::memcpy(fileName_, fileName, static_cast<const char*>(end) - fileName + 1);
    valid = kru::drivers::IsCameraFile(fileName_) ? 1 : 0;
}

CameraInfo::~CameraInfo() = default;
