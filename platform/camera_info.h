// CameraInfo, pixocfm's class for the information of one camera file in the
// data folder, reached through pixocfm.h. Construction never throws an
// exception of the library's own; `valid` is non-zero when the file exists,
// parses and has a [camera] section.
//
// Natively the class is the library's own, exported as a C++ class.
//
// On Windows pixocfm.dll is a library built by Microsoft's compiler. It
// exports the constructor as ??0CameraInfo@@QAE@PBD_N@Z and the destructor
// as ??1CameraInfo@@UAE@XZ, both __thiscall; its object starts with the
// virtual-table pointer (first slot: the vector deleting destructor) and
// holds the one-byte validity flag right after it. There the class below
// stands for it: it keeps the library's object in storage of its own, of
// kCameraInfoStorageSize bytes followed by a page that faults on any
// access (a larger real class faults rather than overwrites memory), runs
// the two exports on it by their Microsoft names and never hands it to the
// library to be freed, so that no second C runtime frees the module's
// memory. A Microsoft C++ exception (structured exception 0xE06D7363) out
// of either call is caught at this boundary: out of the constructor it
// becomes a std::runtime_error, out of the destructor it is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixocfm.h"

#ifdef _WIN32

// The bytes the library's object may take.
constexpr size_t kCameraInfoStorageSize = 4096;

// The storage of one library object (VirtualAlloc's, with its guard page).
struct CameraInfoStorageTraits {
    using Handle = void*;
    static void* InvalidValue() noexcept { return nullptr; }
    static void Free(void* storage) noexcept;
};
using UniqueCameraInfoStorage = UniqueHandle<CameraInfoStorageTraits>;

class CameraInfo {
public:
    CameraInfo(const char* fileName, bool reserved);
    ~CameraInfo();

    CameraInfo(const CameraInfo&) = delete;
    CameraInfo& operator=(const CameraInfo&) = delete;

private:
    UniqueCameraInfoStorage storage_;

public:
    // The library object's flag.
    const unsigned char& valid;
};

// Runs call(context) inside a structured-exception frame of its own: true
// when it returned, false when a Microsoft C++ exception (0xE06D7363) left
// it; the frames it left are unwound first. Any other exception passes on.
bool CallCatchingMicrosoftException(void (*call)(void* context), void* context);

#else

class PIXOCFM_API CameraInfo {
public:
    CameraInfo(const char* fileName, bool reserved);
    virtual ~CameraInfo();

    CameraInfo(const CameraInfo&) = delete;
    CameraInfo& operator=(const CameraInfo&) = delete;

    unsigned char valid;

private:
    char fileName_[kCameraNameSize];
    [[maybe_unused]] uint32_t flags_;  // kept for the layout only
};

#endif
