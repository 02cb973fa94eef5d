// ModuleHost: the built module driven as a host drives it, and the reasons
// it gives when a module cannot be hosted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "explorer/database/database.h"
#include "explorer/launch/module_host.h"
#include "explorer/launch/scoped_env.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scratch_registry.h"
#include "tests/support/test_folders.h"

using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

std::string Built(const std::string& name) { return kru::test::BuildFolder() + "/" + name; }

// Gives the exception's text, or an empty string when the module loads, which then fails the
// caller's substring checks.
std::string LoadFailure(const std::string& path) {
    try {
        kru::launch::ModuleHost host(path);
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return std::string();
}

TEST(ModuleHostTest, AModuleThatCannotBeHostedIsNamedWithTheReason) {
    struct Row {
        const char* what;
        std::string path;
        const char* reason;
    };
    const Row rows[] = {
        {"missing file", Built("no-such-module.kre"), "cannot load module"},
        // A library that exports nothing.
        {"no export", Built(KRU_TEST_LIBRARY_WITHOUT_EXPORT), "has no kruCreateResourceExpert"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_THAT(LoadFailure(row.path), AllOf(HasSubstr(row.path), HasSubstr(row.reason)));
    }
}

// The module itself loads here; with no expert created, both calls answer E_UNEXPECTED and a
// release reports 0 instead of failing.
TEST(ModuleHostTest, WithoutAnExpertNothingReachesTheModule) {
    kru::launch::ModuleHost host(Built("ktPIXOe.kre"));
    EXPECT_FALSE(host.hasExpert());
    EXPECT_EQ(host.SetConfiguration(nullptr), E_UNEXPECTED);
    EXPECT_EQ(host.Refresh(), E_UNEXPECTED);
    EXPECT_EQ(host.ReleaseExpert(), 0u);
}

TEST(ModuleHostTest, RefreshesTheLentDatabaseAndGivesEveryReferenceBack) {
    kru::launch::ScopedEnv environment;
    kru::test::ScratchFolder folder;
    kru::test::ScratchRegistry registry;
    environment.Set("PIXO_BOARDS",
                    folder.Write("boards.ini", "[board0]\nserial = 0x10\npciid = 0xA0071E6D\nrevision = 1\n"));
    environment.Set("PIXO_DATA_DIR", folder.path());
    environment.Set("KRU_WINDIR", folder.path());
    kru::host::Database database;

    // Declared after the database, so it is destroyed before it, even when an assertion leaves the
    // test early.
    kru::launch::ModuleHost host(Built("ktPIXOe.kre"));
    ASSERT_EQ(host.CreateExpert(), S_OK);
    ASSERT_TRUE(host.hasExpert());
    ASSERT_EQ(host.SetConfiguration(database.configuration()), S_OK);
    EXPECT_EQ(host.Refresh(), S_OK);
    EXPECT_FALSE(database.objects().empty());
    // A second expert replaces the first, which is released.
    ASSERT_EQ(host.CreateExpert(), S_OK);
    EXPECT_EQ(host.ReleaseExpert(), 0u);
    EXPECT_FALSE(host.hasExpert());
    // The second expert never got the configuration, so this count also shows that replacing the
    // first expert gave its references back.
    EXPECT_EQ(database.outstandingReferences(), 0);
}

}  // namespace
