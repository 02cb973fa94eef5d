// Camera files: INI text with a [camera] section, in the data folder.
#pragma once

namespace kru::drivers {

// True when the plain name names a file in the data folder that parses and
// has a [camera] section. Never throws.
bool IsCameraFile(const char* name) noexcept;

}  // namespace kru::drivers
