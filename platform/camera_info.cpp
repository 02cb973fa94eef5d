// CameraInfo by the Microsoft C++ ABI, on Windows only (camera_info.h).
#include "platform/camera_info.h"

#include <windows.h>

#include <new>
#include <stdexcept>

// The library's two exports, by their Microsoft names. The constructor
// returns its object, as Microsoft's constructors do.
__declspec(dllimport) void* __attribute__((thiscall))
ConstructCameraInfo(void* self, const char* fileName, bool reserved) __asm__("??0CameraInfo@@QAE@PBD_N@Z");
__declspec(dllimport) void __attribute__((thiscall)) DestroyCameraInfo(void* self) __asm__("??1CameraInfo@@UAE@XZ");

namespace {

constexpr DWORD kMicrosoftCppException = 0xE06D7363;

// An exception registration record as the system chains them from fs:[0],
// followed by the place to resume at when the handler takes an exception.
struct GuardFrame {
    GuardFrame* next;
    void* handler;
    void* resume[5];  // __builtin_setjmp's buffer
};

GuardFrame* TopFrame() { return reinterpret_cast<GuardFrame*>(__readfsdword(0)); }
void SetTopFrame(GuardFrame* frame) { __writefsdword(0, reinterpret_cast<DWORD>(frame)); }

EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* record, void* establisher, CONTEXT*, void*) {
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0 ||
        record->ExceptionCode != kMicrosoftCppException) {
        return ExceptionContinueSearch;
    }
    auto* frame = static_cast<GuardFrame*>(establisher);
    // Runs the unwind handlers of the frames the exception leaves (the
    // library's own) and leaves this frame on top; then back to the call.
    RtlUnwind(frame, /*TargetIp=*/nullptr, record, /*ReturnValue=*/nullptr);
    __builtin_longjmp(frame->resume, 1);
}

size_t PageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

// Zeroed read-write storage of kCameraInfoStorageSize bytes (rounded up to
// whole pages) and a no-access page after it.
void* NewStorage() {
    const size_t page = PageSize();
    const size_t size = (kCameraInfoStorageSize + page - 1) / page * page;
    auto* storage = static_cast<char*>(VirtualAlloc(nullptr, size + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (storage == nullptr) throw std::bad_alloc();
    DWORD previous = 0;
    if (!VirtualProtect(storage + size, page, PAGE_NOACCESS, &previous)) {
        CameraInfoStorageTraits::Free(storage);
        throw std::bad_alloc();
    }
    return storage;
}

struct Construction {
    void* self;
    const char* fileName;
    bool reserved;
};

}  // namespace

void CameraInfoStorageTraits::Free(void* storage) noexcept {
    // Storage of our own, released whole; nothing to do if that fails.
    (void)VirtualFree(storage, 0, MEM_RELEASE);
}

bool CallCatchingMicrosoftException(void (*call)(void* context), void* context) {
    GuardFrame frame{};
    frame.handler = reinterpret_cast<void*>(&GuardHandler);
    frame.next = TopFrame();
    if (__builtin_setjmp(frame.resume) != 0) {
        SetTopFrame(frame.next);
        return false;
    }
    SetTopFrame(&frame);
    call(context);
    SetTopFrame(frame.next);
    return true;
}

CameraInfo::CameraInfo(const char* fileName, bool reserved)
    : storage_(NewStorage()), valid(static_cast<const unsigned char*>(storage_.get())[sizeof(void*)]) {
    Construction construction = {storage_.get(), fileName, reserved};
    const bool returned = CallCatchingMicrosoftException(
        [](void* context) {
            const auto* call = static_cast<const Construction*>(context);
            (void)ConstructCameraInfo(call->self, call->fileName, call->reserved);  // returns its object
        },
        &construction);
    if (!returned) throw std::runtime_error("CameraInfo: pixocfm.dll's constructor raised a C++ exception");
}

CameraInfo::~CameraInfo() {
    // An exception out of the library's destructor leaves nothing of ours to
    // undo: the storage is released either way.
    (void)CallCatchingMicrosoftException([](void* self) { DestroyCameraInfo(self); }, storage_.get());
}
