// What a channel's display name says about its camera, read from the
// channel's slots of an interface file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/pixocfm.h"

// Camera file name slot `channel` (0..3) up to its first NUL, and never past
// its 64 bytes, also when it holds no NUL.
std::string CameraFileName(const InterfaceDescription& description, uint32_t channel);

// The camera text of channel `channel` (0..3): the camera file name without
// its extension, or "null" when the file is absent (null), unreadable or has
// no description, when a camera-file interface (type bits 0xF4) names an
// invalid camera, or when an old-style interface has no camera pointer for
// the channel; the last two write their debug line. For camera-file
// interfaces `camera` receives the CameraInfo that was made; the caller keeps
// it for as long as the channel's camera is needed.
std::string CameraText(const InterfaceFile* file, uint32_t channel, std::optional<CameraInfo>& camera);
