// CameraInfo as the library exports it natively: a C++ class of this
// compiler's ABI (platform/camera_info.h).
#include "drivers/pixocfm/camera_file.h"

CameraInfo::CameraInfo(const char* fileName, bool reserved) : valid(0), fileName_(), flags_(reserved ? 1u : 0u) {
    valid = kru::drivers::ReadCameraInfo(fileName, fileName_);
}

CameraInfo::~CameraInfo() = default;
