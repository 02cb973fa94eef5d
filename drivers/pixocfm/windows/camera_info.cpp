// CameraInfo as a pixocfm.dll built by Microsoft's compiler exports it
// (platform/camera_info.h): the constructor ??0CameraInfo@@QAE@PBD_N@Z and
// the destructor ??1CameraInfo@@UAE@XZ, both __thiscall, written by hand,
// and a virtual table built by hand whose only slot is the vector deleting
// destructor. The object: the table pointer, the validity flag right after
// it, the caller's name and the flag argument.
#include <cstdint>
#include <new>

#include "drivers/pixocfm/camera_file.h"

namespace {

struct CameraInfoObject {
    const void* const* virtualTable;
    unsigned char valid;
    char fileName[kCameraNameSize];
    uint32_t flags;
};

enum : unsigned { kDeleteFree = 1, kDeleteArray = 2 };

extern const void* const kCameraInfoVirtualTable[];

void Destroy(CameraInfoObject* object) { object->virtualTable = kCameraInfoVirtualTable; }

// Flags: kDeleteFree frees the memory with this library's operator delete;
// kDeleteArray destroys the array whose element count the four bytes before
// it hold (Microsoft's new[] layout). Returns the memory's start.
void* __attribute__((thiscall)) VectorDeletingDestructor(CameraInfoObject* self, unsigned flags) {
    if (flags & kDeleteArray) {
        auto* count = reinterpret_cast<uint32_t*>(self) - 1;
        for (uint32_t i = *count; i > 0; --i) Destroy(self + i - 1);
        if (flags & kDeleteFree) ::operator delete[](count);
        return count;
    }
    Destroy(self);
    if (flags & kDeleteFree) ::operator delete(self);
    return self;
}

const void* const kCameraInfoVirtualTable[] = {reinterpret_cast<const void*>(&VectorDeletingDestructor)};

}  // namespace

PIXOCFM_API void* __attribute__((thiscall))
ConstructCameraInfo(void* object, const char* fileName, bool reserved) __asm__("??0CameraInfo@@QAE@PBD_N@Z");
PIXOCFM_API void __attribute__((thiscall)) DestroyCameraInfo(void* object) __asm__("??1CameraInfo@@UAE@XZ");

void* __attribute__((thiscall)) ConstructCameraInfo(void* object, const char* fileName, bool reserved) {
    auto* self = static_cast<CameraInfoObject*>(object);
    self->virtualTable = kCameraInfoVirtualTable;
    self->valid = 0;
    self->fileName[0] = '\0';
    self->flags = reserved ? 1u : 0u;
    self->valid = kru::drivers::ReadCameraInfo(fileName, self->fileName);
    return self;
}

void __attribute__((thiscall)) DestroyCameraInfo(void* object) { Destroy(static_cast<CameraInfoObject*>(object)); }
