// The configuration-file stand-in's interface and camera files: fuzz input
// is one file, read as the interface file img0.iid and as the camera file
// cam.icd of the data folder.
//
// Promises checked: opening never crashes; the open succeeds exactly when
// the text parses and holds the interface fields, and then hands back those
// fields; a save keeps every item the library does not own and reads back
// with the new serial numbers; a file that does not parse fails the open and
// a save over it, and is left byte for byte as it was; a camera file is
// valid exactly when it parses and has [camera].
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "drivers/common/ini_text.h"
#include "drivers/pixocfm/interface_text.h"
#include "platform/pixocfm.h"
#include "support.h"

using kru::drivers::IniDocument;
using kru::drivers::ParseIniText;
using kru::drivers::ReadInterfaceFields;
using kru::drivers::ChannelSection;
using kru::fuzz::FuzzFolder;
using kru::fuzz::FuzzPath;
using kru::fuzz::FuzzWriteFile;
using kru::fuzz::FuzzReadFile;

namespace {

const char kGood[] = "[interface]\ntype = 0x1\nserial = 0x10\n[channel0]\ncamera = cam.icd\n";

bool OwnedByLibrary(const std::string& section) {
    IniDocument probe;
    if (!probe.Set(section, "x", "x")) return false;
    return probe.HasSection("interface") || [&] {
        for (int i = 0; i < kMaxChannels; ++i) {
            if (probe.HasSection(ChannelSection(i))) return true;
        }
        return false;
    }();
}

void CheckSaved(const IniDocument& original, uint32_t serial, uint32_t copy) {
    std::string text;
    FUZZ_CHECK(FuzzReadFile(FuzzPath("img0.iid"), text));
    IniDocument saved;
    FUZZ_CHECK(ParseIniText(text, saved).ok());
    InterfaceDescription description{};
    InterfaceSecondary secondary{};
    FUZZ_CHECK(ReadInterfaceFields(saved, description, secondary));
    FUZZ_CHECK(description.serialNumber == serial);
    FUZZ_CHECK(secondary.serialCopy == copy);
    for (const std::string& section : original.SectionNames()) {
        if (OwnedByLibrary(section)) continue;
        FUZZ_CHECK(saved.Items(section) == original.Items(section));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("PIXO_DATA_DIR", FuzzFolder().c_str(), 1);
    FuzzWriteFile(FuzzPath("good.iid"), kGood);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    FuzzWriteFile(FuzzPath("img0.iid"), text);
    FuzzWriteFile(FuzzPath("cam.icd"), text);

    IniDocument document;
    const bool parses = ParseIniText(text, document).ok();
    InterfaceDescription expected{};
    InterfaceSecondary expectedSecondary{};
    const bool holdsFields = parses && ReadInterfaceFields(document, expected, expectedSecondary);

    CameraInfo camera("cam.icd", false);
    FUZZ_CHECK((camera.valid != 0) == (parses && document.HasSection("camera")));

    InterfaceFile* file = nullptr;
    const ImgStatus opened = imgrOpenInterfaceName(&file, "img0.iid");
    FUZZ_CHECK((opened == 0) == holdsFields);
    if (opened != 0) {
        FUZZ_CHECK(file == nullptr);
        // A save from another open file must not replace what it cannot read.
        InterfaceFile* good = nullptr;
        FUZZ_CHECK(imgrOpenInterfaceName(&good, "good.iid") == 0);
        const ImgStatus saved = imgrSaveInterface(good, "img0.iid");
        FUZZ_CHECK(imgrDispose(good) == 0);
        std::string after;
        FUZZ_CHECK(FuzzReadFile(FuzzPath("img0.iid"), after));
        if (!parses) {
            FUZZ_CHECK(saved != 0);
            FUZZ_CHECK(after == text);
        }
        return 0;
    }

    FUZZ_CHECK(file != nullptr && file->description != nullptr && file->description->secondary != nullptr);
    InterfaceDescription& description = *file->description;
    FUZZ_CHECK(description.interfaceType == expected.interfaceType);
    FUZZ_CHECK(description.serialNumber == expected.serialNumber);
    FUZZ_CHECK(description.secondary->serialCopy == expectedSecondary.serialCopy);
    for (int i = 0; i < kMaxChannels; ++i) {
        FUZZ_CHECK(std::memcmp(description.cameraFile[i], expected.cameraFile[i], kCameraNameSize) == 0);
        const bool named = description.cameraFile[i][0] != '\0';
        const bool cameraValid = named && std::strcmp(description.cameraFile[i], "cam.icd") == 0 && camera.valid;
        if (named && std::strcmp(description.cameraFile[i], "cam.icd") == 0) {
            FUZZ_CHECK((description.camera[i] != nullptr) == cameraValid);
        }
    }

    const uint32_t serial = description.serialNumber ^ 0x5A5A5A5Au;
    description.serialNumber = serial;
    description.secondary->serialCopy = serial;
    FUZZ_CHECK(imgrSaveInterface(file, "img0.iid") == 0);
    FUZZ_CHECK(imgrDispose(file) == 0);
    FUZZ_CHECK(imgrDispose(file) != 0);
    CheckSaved(document, serial, serial);
    return 0;
}
