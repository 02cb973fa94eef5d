// The structured-exception frame around pixocfm's CameraInfo calls on
// Windows (platform/camera_info.h): a Microsoft C++ exception out of the
// call comes back as false, the frames above ours unwound; a call that
// returns gives true; the frame chain is as it was either way.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/pixocfm.h"

namespace {

constexpr DWORD kMicrosoftCppException = 0xE06D7363;

void* TopFrame() { return reinterpret_cast<void*>(__readfsdword(0)); }

TEST(CameraInfoGuard, AMicrosoftCppExceptionIsCaughtAndTheFrameChainRestored) {
    const struct {
        const char* name;
        void (*call)(void* context);
        bool returned;
        int reached;
    } cases[] = {
        {"returns", [](void* context) { *static_cast<int*>(context) = 1; }, true, 1},
        {"raises 0xE06D7363",
         [](void* context) {
             *static_cast<int*>(context) = 2;
             RaiseException(kMicrosoftCppException, EXCEPTION_NONCONTINUABLE, 0, nullptr);
             *static_cast<int*>(context) = 3;
         },
         false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* const before = TopFrame();
        int reached = 0xdeadbeef;
        EXPECT_EQ(c.returned, CallCatchingMicrosoftException(c.call, &reached));
        EXPECT_EQ(c.reached, reached);
        EXPECT_EQ(before, TopFrame());
    }
}

// The stand-in's object through the boundary: the flag right after the
// virtual-table pointer, the table's first slot in the stand-in DLL.
TEST(CameraInfoGuard, TheLibraryObjectLivesInTheModulesStorage) {
    CameraInfo info("absent.icd", /*reserved=*/false);
    EXPECT_EQ(0, info.valid);
    const auto* object = &info.valid - sizeof(void*);
    MEMORY_BASIC_INFORMATION region{};
    ASSERT_NE(0u, VirtualQuery(object, &region, sizeof region));
    EXPECT_EQ(static_cast<DWORD>(MEM_PRIVATE), region.Type) << "the module's own storage";
    MEMORY_BASIC_INFORMATION guard{};
    ASSERT_NE(0u, VirtualQuery(static_cast<const char*>(region.BaseAddress) + region.RegionSize, &guard, sizeof guard));
    EXPECT_EQ(static_cast<DWORD>(PAGE_NOACCESS), guard.Protect) << "the guard page after it";
    const void* const* table = *reinterpret_cast<const void* const* const*>(object);
    HMODULE owner = nullptr;
    ASSERT_TRUE(
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char*>(table[0]), &owner));
    EXPECT_EQ(GetModuleHandleA("pixocfm.dll"), owner);
}

}  // namespace
