// The built module as a host loads it: found by its export, it makes an
// expert with the promised reference behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "expert/resource_expert_interface.h"
#include "explorer/launch/host_export.h"
#include "explorer/launch/module_loader.h"
#include "platform/paths.h"
#include "tests/support/test_folders.h"

namespace {

TEST(ModuleLoad, TheExportMakesAnExpert) {
    std::string path = kru::test::BuildFolder() + "/ktPIXOe.kre";
    // The platform's own separators, as a host names the file it loads.
    std::replace(path.begin(), path.end(), '/', kru::platform::PathSeparator());
    kru::launch::LoadedModule module(path);
    ASSERT_TRUE(module.loaded()) << module.Error();

    // Windows hosts find the export by its ordinal; elsewhere there are names only.
    void* entry = kru::launch::FindHostExport(module, kCreateResourceExpertName, kCreateResourceExpertOrdinal);
    ASSERT_NE(nullptr, entry) << module.Error();
    auto create = reinterpret_cast<KruCreateResourceExpertFn>(entry);

    IkruResourceExpert* expert = nullptr;
    ASSERT_EQ(S_OK, create(CLSID_ResourceExpert, &expert));
    ASSERT_NE(nullptr, expert);
    EXPECT_EQ(2u, expert->AddRef());
    void* unknown = nullptr;
    void* same = nullptr;
    EXPECT_EQ(S_OK, expert->QueryInterface(IID_IUnknown, &unknown));
    EXPECT_EQ(S_OK, expert->QueryInterface(IID_IkruResourceExpert, &same));
    EXPECT_EQ(unknown, same);
    EXPECT_EQ(static_cast<void*>(expert), unknown);
    for (ULONG left : {3u, 2u, 1u, 0u}) EXPECT_EQ(left, expert->Release());
}

}  // namespace
