/*
 * Checks that Result holds either a value or an error made with Failure, for a value type and for
 * void, that valueOr gives the fallback on an error, and that a success and a failure compare
 * unequal.
 */
#include "platform/Result.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary {
namespace {

TEST(Result, CarriesEitherTheValueOrTheError) {
    Result<std::string, int> ok = std::string("ok");
    Result<std::string, int> failed = Failure{7};
    ASSERT_TRUE(ok.hasValue());
    EXPECT_EQ(ok.value(), "ok");
    ASSERT_FALSE(failed.hasValue());
    EXPECT_EQ(failed.error(), 7);
    EXPECT_EQ(failed.valueOr("fallback"), "fallback");
    EXPECT_NE(ok, failed);

    Result<void, int> done;
    Result<void, int> voidFailed = Failure{3};
    EXPECT_TRUE(done.hasValue());
    EXPECT_EQ(voidFailed.error(), 3);
    EXPECT_NE(done, voidFailed);
}

} // namespace
} // namespace tessary
