// ScopedEnv: whatever the owner changed comes back as it was before it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "explorer/launch/scoped_env.h"
#include "platform/environment.h"

namespace {

// Changes two environment variables through a ScopedEnv in an inner block, then checks after the
// block that both are as they were. Each test runs twice, with the first variable unset and with
// it holding a value, because restoring must tell the two apart.
const char kName[] = "KRU_SCOPED_ENV_TEST";
const char kOther[] = "KRU_SCOPED_ENV_TEST_OTHER";

struct Case {
    const char* name;
    // nullopt stands for a variable that does not exist, which is not the same as an empty one.
    std::optional<std::string> before;
};

class ScopedEnvTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ASSERT_TRUE(kru::platform::SetEnv(kName, GetParam().before));
        ASSERT_TRUE(kru::platform::SetEnv(kOther, std::nullopt));
    }
    void TearDown() override {
        kru::platform::SetEnv(kName, std::nullopt);
        kru::platform::SetEnv(kOther, std::nullopt);
    }
};

TEST_P(ScopedEnvTest, SetTwiceRestoresTheFirstValue) {
    {
        // The constructor already changes the variable, so the value to bring back is the one from
        // before this line: "old value" in the Set case, never "first".
        kru::launch::ScopedEnv environment(kName, std::string("first"));
        EXPECT_EQ(kru::platform::GetEnv(kName), std::optional<std::string>("first"));
        environment.Set(kName, std::string("second"));
        environment.Set(kOther, std::string("x"));
        EXPECT_EQ(kru::platform::GetEnv(kName), std::optional<std::string>("second"));
        // Setting nullopt removes the variable while the owner lives; it does not end the duty to
        // restore it.
        environment.Set(kName, std::nullopt);
        EXPECT_EQ(kru::platform::GetEnv(kName), std::nullopt);
    }
    EXPECT_EQ(kru::platform::GetEnv(kName), GetParam().before);
    EXPECT_EQ(kru::platform::GetEnv(kOther), std::nullopt);
}

TEST_P(ScopedEnvTest, KeepUndoesChangesMadeByOtherMeans) {
    {
        kru::launch::ScopedEnv environment;
        // Keep notes the present value without changing it, so it must come before the change made
        // behind the owner's back.
        environment.Keep(kName);
        ASSERT_TRUE(kru::platform::SetEnv(kName, std::string("changed elsewhere")));
        // A later Set does not take the changed value for the original.
        environment.Set(kName, std::string("set"));
    }
    EXPECT_EQ(kru::platform::GetEnv(kName), GetParam().before);
}

INSTANTIATE_TEST_SUITE_P(Before, ScopedEnvTest,
                         ::testing::Values(Case{"Unset", std::nullopt}, Case{"Set", std::string("old value")}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
