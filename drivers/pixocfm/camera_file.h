// Camera files: INI text with a [camera] section, in the data folder.
#pragma once

#include "platform/pixocfm.h"

namespace kru::drivers {

// True when the plain name names a file in the data folder that parses and
// has a [camera] section. Never throws.
bool IsCameraFile(const char* name) noexcept;

// What constructing a CameraInfo finds, on either ABI: copies the caller's
// name into `copy` when it ends within kCameraNameSize bytes (the caller's
// slot may hold anything) and returns the validity flag, 1 when the copy
// names a camera file. A null or overlong name leaves `copy` as it was and
// gives 0.
unsigned char ReadCameraInfo(const char* fileName, char (&copy)[kCameraNameSize]) noexcept;

}  // namespace kru::drivers
