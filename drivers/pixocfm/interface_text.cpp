/*
 * Converts between the INI text of an interface file and the driver's structures, in both
 * directions. Reading collects everything in locals and writing works on a copy of the document,
 * so a failure half way leaves the caller's data as it was. ReadNumber and Hex handle the numbers,
 * and ChannelSection names the section for each camera slot.
 */
#include "drivers/pixocfm/interface_text.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace kru::drivers {

namespace {

const char kInterface[] = "interface";
const char kCamera[] = "camera";

bool ReadNumber(const IniDocument& document, const char* key, uint32_t& value) {
    const std::string* text = document.Find(kInterface, key);
    return text != nullptr && ParseIniNumber(*text, value);
}

std::string Hex(uint32_t value, int digits) {
    char text[16];
    // The digits argument is a minimum width: 0x1A gives "0x1A" with 1 and "0x0000001A" with 8.
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

}  // namespace

std::string ChannelSection(int channel) { return "channel" + std::to_string(channel); }

bool ReadInterfaceFields(const IniDocument& document, InterfaceDescription& description,
                         InterfaceSecondary& secondary) {
    uint32_t type = 0, serial = 0, serialCopy = 0;
    if (!ReadNumber(document, "type", type) || !ReadNumber(document, "serial", serial)) return false;
    // ReadNumber returns false for a missing key as well as a bad number, so presence is tested
    // first to keep this key optional.
    if (document.Find(kInterface, "serial_copy") != nullptr && !ReadNumber(document, "serial_copy", serialCopy)) {
        return false;
    }
    // Zero-filled, so a channel without a camera key clears its slot in the description.
    char cameras[kMaxChannels][kCameraNameSize] = {};
    for (int i = 0; i < kMaxChannels; ++i) {
        const std::string* camera = document.Find(ChannelSection(i), kCamera);
        if (camera == nullptr) continue;
        // The terminator needs a byte too, so a name as long as the slot is already too long.
        if (camera->size() >= kCameraNameSize) return false;
        std::memcpy(cameras[i], camera->c_str(), camera->size() + 1);
    }
    description.interfaceType = type;
    description.serialNumber = serial;
    std::memcpy(description.cameraFile, cameras, sizeof cameras);
    secondary.serialCopy = serialCopy;
    return true;
}

bool WriteInterfaceFields(const InterfaceDescription& description, const InterfaceSecondary& secondary,
                          IniDocument& document) {
    IniDocument updated = document;
    bool ok = updated.Set(kInterface, "type", Hex(description.interfaceType, 1)) &&
              updated.Set(kInterface, "serial", Hex(description.serialNumber, 8));
    // An existing key is rewritten even with zero; otherwise its old value would survive the save.
    if (secondary.serialCopy != 0 || updated.Find(kInterface, "serial_copy") != nullptr) {
        ok = ok && updated.Set(kInterface, "serial_copy", Hex(secondary.serialCopy, 8));
    }
    for (int i = 0; ok && i < kMaxChannels; ++i) {
        const char* slot = description.cameraFile[i];
        const void* terminator = std::memchr(slot, '\0', kCameraNameSize);
        if (terminator == nullptr) return false;
        const std::string camera(slot, static_cast<const char*>(terminator) - slot);
        // Likewise, an emptied slot must overwrite a camera already in the document.
        if (!camera.empty() || updated.Find(ChannelSection(i), kCamera) != nullptr) {
            ok = updated.Set(ChannelSection(i), kCamera, camera);
        }
    }
    if (!ok) return false;
    document = std::move(updated);
    return true;
}

}  // namespace kru::drivers
