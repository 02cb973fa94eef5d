#include "tests/sync/camera_info_calls.h"

#include <windows.h>

#include <cassert>

// This program's import slots of pixocfm.dll's two exports.
using Constructor = void*(__attribute__((thiscall)) *)(void* self, const char* fileName, bool reserved);
using Destructor = void(__attribute__((thiscall)) *)(void* self);
extern Constructor ConstructorSlot __asm__("__imp_??0CameraInfo@@QAE@PBD_N@Z");
extern Destructor DestructorSlot __asm__("__imp_??1CameraInfo@@UAE@XZ");

namespace kru::test {

namespace {

Constructor realConstructor = nullptr;
Destructor realDestructor = nullptr;
int constructions = 0;
int destructions = 0;

void* __attribute__((thiscall)) CountedConstructor(void* self, const char* fileName, bool reserved) {
    ++constructions;
    return realConstructor(self, fileName, reserved);
}

void __attribute__((thiscall)) CountedDestructor(void* self) {
    ++destructions;
    realDestructor(self);
}

// Writes an import slot, which the loader may have left read-only.
template <class Function>
void Patch(Function& slot, Function value) {
    DWORD previous = 0;
    const BOOL writable = VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &previous);
    assert(writable && "VirtualProtect of an import slot");
    (void)writable;
    slot = value;
    (void)VirtualProtect(&slot, sizeof slot, previous, &previous);  // the old protection back, if it can be
}

}  // namespace

CameraInfoCalls::CameraInfoCalls() {
    constructions = destructions = 0;
    realConstructor = ConstructorSlot;
    realDestructor = DestructorSlot;
    Patch(ConstructorSlot, &CountedConstructor);
    Patch(DestructorSlot, &CountedDestructor);
}

CameraInfoCalls::~CameraInfoCalls() {
    Patch(ConstructorSlot, realConstructor);
    Patch(DestructorSlot, realDestructor);
}

bool CameraInfoCalls::counting() const { return true; }
int CameraInfoCalls::constructed() const { return constructions; }
int CameraInfoCalls::destroyed() const { return destructions; }

}  // namespace kru::test
