// ScopedEnv: whatever the owner changed comes back as it was before it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/launch/scoped_env.h"
#include "platform/environment.h"

namespace {

const char kName[] = "KRU_SCOPED_ENV_TEST";
const char kOther[] = "KRU_SCOPED_ENV_TEST_OTHER";

struct Case {
    const char* name;
    std::optional<std::string> before;
};

class ScopedEnvTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ASSERT_TRUE(KruSetEnv(kName, GetParam().before));
        ASSERT_TRUE(KruSetEnv(kOther, std::nullopt));
    }
    void TearDown() override {
        KruSetEnv(kName, std::nullopt);
        KruSetEnv(kOther, std::nullopt);
    }
};

TEST_P(ScopedEnvTest, SetTwiceRestoresTheFirstValue) {
    {
        ScopedEnv environment(kName, std::string("first"));
        EXPECT_EQ(KruGetEnv(kName), std::optional<std::string>("first"));
        environment.Set(kName, std::string("second"));
        environment.Set(kOther, std::string("x"));
        EXPECT_EQ(KruGetEnv(kName), std::optional<std::string>("second"));
        environment.Set(kName, std::nullopt);
        EXPECT_EQ(KruGetEnv(kName), std::nullopt);
    }
    EXPECT_EQ(KruGetEnv(kName), GetParam().before);
    EXPECT_EQ(KruGetEnv(kOther), std::nullopt);
}

TEST_P(ScopedEnvTest, KeepUndoesChangesMadeByOtherMeans) {
    {
        ScopedEnv environment;
        environment.Keep(kName);
        ASSERT_TRUE(KruSetEnv(kName, std::string("changed elsewhere")));
        // A later Set does not take the changed value for the original.
        environment.Set(kName, std::string("set"));
    }
    EXPECT_EQ(KruGetEnv(kName), GetParam().before);
}

INSTANTIATE_TEST_SUITE_P(Before, ScopedEnvTest,
                         ::testing::Values(Case{"Unset", std::nullopt}, Case{"Set", std::string("old value")}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
