// The configuration-file library (pixocfm): interface files and camera
// information. Calls return a status, 0 on success.
//
// With 32-bit pointers the structures have the driver's byte layout, which
// the module reads by field: InterfaceFile is 56 bytes with the description
// pointer at offset 16; InterfaceDescription holds the type bits at 0, four
// 64-byte camera file names at 68, four camera pointers at 324, the secondary
// block pointer at 344 and the serial number at 348; the secondary block
// holds the serial number's copy at 108. With wider pointers the fields keep
// their order and the offsets follow.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver_api.h"
#include "pixo.h"
#include "unique_handle.h"

#ifdef PIXOCFM_BUILD
#define PIXOCFM_API KRU_DLL_EXPORT
#else
#define PIXOCFM_API KRU_DLL_IMPORT
#endif

enum { kCameraNameSize = 64, kMaxChannels = 4 };

struct InterfaceSecondary {
    uint8_t reserved[108];
    uint32_t serialCopy;
    uint8_t reserved2[16];
};

struct CameraData;

struct InterfaceDescription {
    uint32_t interfaceType;
    uint8_t reserved1[64];
    char cameraFile[kMaxChannels][kCameraNameSize];
    CameraData* camera[kMaxChannels];
    uint32_t reserved2;
    InterfaceSecondary* secondary;
    uint32_t serialNumber;
    uint8_t reserved3[32];
};

struct InterfaceFile {
    uint32_t signature;
    uint32_t version;
    uint32_t reserved1[2];
    InterfaceDescription* description;
    uint8_t reserved2[36];
};

static_assert(sizeof(void*) != 4 || sizeof(InterfaceFile) == 56, "InterfaceFile is 56 bytes");
static_assert(sizeof(void*) != 4 || offsetof(InterfaceFile, description) == 16, "description pointer at 16");
static_assert(offsetof(InterfaceDescription, interfaceType) == 0, "type bits at 0");
static_assert(offsetof(InterfaceDescription, cameraFile) == 68, "camera file names at 68");
static_assert(sizeof(void*) != 4 || offsetof(InterfaceDescription, camera) == 324, "camera pointers at 324");
static_assert(sizeof(void*) != 4 || offsetof(InterfaceDescription, secondary) == 344, "secondary block at 344");
static_assert(sizeof(void*) != 4 || offsetof(InterfaceDescription, serialNumber) == 348, "serial number at 348");
static_assert(offsetof(InterfaceSecondary, serialCopy) == 108, "serial copy at 108");

extern "C" {
// Opens <name> in the data folder (PIXO_DATA_DIR, or PIXO below the Windows
// directory). *file must be null; on success it receives an object that the
// caller gives to imgrDispose. A name that holds a path separator, a drive or
// "..", a file over 1 MiB and one that does not parse fail with a non-zero
// status and leave *file null.
PIXOCFM_API ImgStatus imgrOpenInterfaceName(InterfaceFile** file, const char* name);
// Writes the description back to <name>, keeping every section, key and
// comment the library does not own; the file is replaced by rename.
PIXOCFM_API ImgStatus imgrSaveInterface(InterfaceFile* file, const char* name);
PIXOCFM_API ImgStatus imgrDispose(InterfaceFile* file);
}

// The owner of an opened interface file (unique_handle.h).
struct InterfaceFileTraits {
    using Handle = InterfaceFile*;
    static InterfaceFile* InvalidValue() noexcept { return nullptr; }
    // Its status says only whether the library knew the object; either way
    // the owner holds it no longer.
    static void Free(InterfaceFile* file) noexcept { (void)imgrDispose(file); }
};
using UniqueInterfaceFile = UniqueHandle<InterfaceFileTraits>;

// CameraInfo, the information of one camera file: camera_info.h.
#include "camera_info.h"
