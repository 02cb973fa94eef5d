#include "boards/interface_file_serial.h"

#include "platform/winapi.h"

namespace {

// Interface types whose files keep a second copy of the serial number.
constexpr uint32_t kTypesWithSerialCopy = 0x1F;

}  // namespace

std::optional<InterfaceFileOwner> InterfaceFileOwnerOf(InterfaceFile* file) {
    if (IsBadReadPtr(file, sizeof(InterfaceFile)) || file->description == nullptr) return std::nullopt;
    return InterfaceFileOwner{file->description->interfaceType, file->description->serialNumber};
}

bool SetInterfaceFileSerial(InterfaceFile* file, uint32_t serialNumber, uint32_t interfaceType) {
    if (IsBadReadPtr(file, sizeof(InterfaceFile)) || file->description == nullptr) return false;
    InterfaceDescription& description = *file->description;
    if ((description.interfaceType & interfaceType) == 0) return false;
    if (description.serialNumber == serialNumber) return false;
    description.serialNumber = serialNumber;
    // Some files come without a secondary block; the primary serial number
    // is still worth saving.
    if ((interfaceType & kTypesWithSerialCopy) != 0 && description.secondary != nullptr) {
        description.secondary->serialCopy = serialNumber;
    }
    return true;
}
