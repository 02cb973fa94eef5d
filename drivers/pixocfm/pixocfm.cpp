// The configuration-file stand-in: interface files of the data folder as
// the driver's structures. Every open object is tracked, so that a pointer
// the library did not hand out, or one already disposed, is refused instead
// of being freed.
#include "platform/pixocfm.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "drivers/common/ini_file.h"
#include "drivers/pixocfm/camera_file.h"
#include "drivers/pixocfm/data_folder.h"
#include "drivers/pixocfm/interface_text.h"

using kru::drivers::IniStatus;
using kru::drivers::kMaxIniBytes;
using kru::drivers::IniParseResult;
using kru::drivers::IniDocument;
using kru::drivers::SaveIniFile;
using kru::drivers::DataFilePath;
using kru::drivers::DataFiles;
using kru::drivers::ReadInterfaceFields;
using kru::drivers::WriteInterfaceFields;
using kru::drivers::IsCameraFile;

struct CameraData {
    char fileName[kCameraNameSize];
};

namespace {

constexpr ImgStatus kSuccess = 0;
constexpr ImgStatus kFailure = 1;
constexpr uint32_t kSignature = 0x46495850;  // "PXIF"
constexpr uint32_t kVersion = 1;

struct OpenInterface {
    InterfaceFile file{};
    InterfaceDescription description{};
    InterfaceSecondary secondary{};
    CameraData cameras[kMaxChannels]{};
    std::shared_ptr<const IniDocument> document;  // as read, for a save under a name with no file yet
};

std::map<const InterfaceFile*, std::unique_ptr<OpenInterface>> g_open;

std::unique_ptr<OpenInterface> LoadInterface(const char* name) {
    const std::string path = DataFilePath(name);
    if (path.empty()) return nullptr;
    auto open = std::make_unique<OpenInterface>();
    IniParseResult result;
    open->document = DataFiles().Load(path, result);
    if (open->document == nullptr) return nullptr;
    if (!ReadInterfaceFields(*open->document, open->description, open->secondary)) return nullptr;
    for (int i = 0; i < kMaxChannels; ++i) {
        const char* camera = open->description.cameraFile[i];
        if (camera[0] == '\0' || !IsCameraFile(camera)) continue;
        std::memcpy(open->cameras[i].fileName, camera, kCameraNameSize);
        open->description.camera[i] = &open->cameras[i];
    }
    open->description.secondary = &open->secondary;
    open->file.signature = kSignature;
    open->file.version = kVersion;
    open->file.description = &open->description;
    return open;
}

OpenInterface* FindOpen(const InterfaceFile* file) {
    const auto it = g_open.find(file);
    return it == g_open.end() ? nullptr : it->second.get();
}

}  // namespace

extern "C" {

PIXOCFM_API ImgStatus imgrOpenInterfaceName(InterfaceFile** file, const char* name) {
    try {
        if (file == nullptr || *file != nullptr) return kFailure;
        std::unique_ptr<OpenInterface> open = LoadInterface(name);
        if (!open) return kFailure;
        InterfaceFile* handle = &open->file;
        g_open.emplace(handle, std::move(open));
        *file = handle;
        return kSuccess;
    } catch (...) {
        return kFailure;
    }
}

PIXOCFM_API ImgStatus imgrSaveInterface(InterfaceFile* file, const char* name) {
    try {
        const std::string path = DataFilePath(name);
        if (path.empty()) return kFailure;
        OpenInterface* open = FindOpen(file);
        if (open == nullptr) return kFailure;
        // Keep what the file on disk holds now (as the data folder's cache
        // has it while the file does not change); a name without a file yet
        // starts from the file that was opened.
        IniParseResult read;
        std::shared_ptr<const IniDocument> onDisk = DataFiles().Load(path, read);
        if (read.status == IniStatus::kNotFound) {
            onDisk = open->document;
        } else if (!read.ok()) {
            return kFailure;  // never overwrite a file we cannot read back
        }
        IniDocument document = *onDisk;
        if (!WriteInterfaceFields(open->description, open->secondary, document)) return kFailure;
        // Interface files are read with the size limit: one saved past it
        // would never open again.
        if (!SaveIniFile(path, document, kMaxIniBytes)) return kFailure;
        open->document = std::make_shared<const IniDocument>(std::move(document));
        return kSuccess;
    } catch (...) {
        return kFailure;
    }
}

PIXOCFM_API ImgStatus imgrDispose(InterfaceFile* file) {
    try {
        return g_open.erase(file) == 1 ? kSuccess : kFailure;
    } catch (...) {
        return kFailure;
    }
}

}  // extern "C"
