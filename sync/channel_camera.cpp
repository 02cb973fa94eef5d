#include "sync/channel_camera.h"

#include <cstring>

#include "platform/winapi.h"
#include "sync/strip_extension.h"

namespace {

// Interface types whose channels name their camera through a camera file;
// the others are old-style interfaces that carry a camera pointer per channel.
constexpr uint32_t kCameraFileTypes = 0xF4;

}  // namespace

std::string CameraFileName(const InterfaceDescription& description, uint32_t channel) {
    // A fixed field of a file the library loaded: a slot without a NUL ends
    // at its last byte rather than running into the next one.
    const char* slot = description.cameraFile[channel];
    return std::string(slot, strnlen(slot, kCameraNameSize));
}

std::string CameraText(const InterfaceFile* file, uint32_t channel, std::optional<CameraInfo>& camera) {
    if (file == nullptr || IsBadReadPtr(file, sizeof(InterfaceFile)) || file->description == nullptr) {
        return "null";
    }
    const InterfaceDescription& description = *file->description;
    // A NUL-terminated copy: CameraInfo reads its argument as a C string.
    const std::string name = CameraFileName(description, channel);
    if (description.interfaceType & kCameraFileTypes) {
        camera.emplace(name.c_str(), /*reserved=*/false);
        if (!camera->valid) {
            OutputDebugStringA("PIXO KORU:     Invalid camera info\n");
            return "null";
        }
        return StripExtension(name);
    }
    if (description.camera[channel] == nullptr) {
        OutputDebugStringA("PIXO KORU:     Old style interface\n");
        return "null";
    }
    return StripExtension(name);
}
