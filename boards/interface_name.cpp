#include "boards/interface_name.h"

#include <cstdio>

#include "platform/ascii_case.h"

namespace {

const char kInterfaceFileExtension[] = ".iid";
constexpr size_t kExtensionLength = sizeof kInterfaceFileExtension - 1;

}  // namespace

std::string SerialValueName(uint32_t serialNumber) {
    char name[16];
    std::snprintf(name, sizeof name, "sn %x", static_cast<unsigned>(serialNumber));
    return name;
}

std::string InterfaceFileName(const std::string& name) { return name + kInterfaceFileExtension; }

bool IsInterfaceFileName(const std::string& recorded) {
    return recorded.size() > kExtensionLength &&
           recorded.compare(recorded.size() - kExtensionLength, kExtensionLength, kInterfaceFileExtension) == 0;
}

bool IsInterfaceFileOnDisk(const std::string& fileName) {
    return fileName.size() >= kExtensionLength &&
           kru::platform::EqualIgnoringAsciiCase(std::string_view(fileName).substr(fileName.size() - kExtensionLength),
                                                 kInterfaceFileExtension);
}

std::string InterfaceNameOf(const std::string& recorded) {
    return IsInterfaceFileName(recorded) ? recorded.substr(0, recorded.size() - kExtensionLength) : recorded;
}
