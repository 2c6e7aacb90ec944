#include "core/PollSchedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessary {
namespace {

using namespace std::chrono_literals;

TEST(PollSchedule, BurstOnlyWhileItsEndLiesStrictlyAfterNow) {
    struct Row {
        const char* name;
        std::optional<Instant> burstUntil;
        Duration interval;
    };
    const Instant now(1000s);
    for (const auto& row : std::initializer_list<Row>{
             {"no burst", std::nullopt, 5s},
             {"burst ends now", now, 5s},
             {"burst ends a millisecond from now", now + 1ms, 1500ms},
             {"burst ended a second ago", now - 1s, 5s},
             {"burst has 20 s to go", now + PollSchedule::burstLength, 1500ms},
         }) {
        EXPECT_EQ(PollSchedule::interval(now, row.burstUntil), row.interval) << row.name;
    }
}

// A step applied to a PollHealth, and what the test expects afterwards.
enum class Step { failure, success, rediscoveryFailed, rediscoverySucceeded, networkChanged };

struct HealthRow {
    const char* name;
    std::vector<Step> steps;
    std::vector<bool> failureResults; // what each recordFailure returned, in order
    int consecutiveFailures;
    bool connectionLost;
    Duration retryDelay;
};

TEST(PollHealth, CountsFailuresAndBacksOffRediscovery) {
    using enum Step;
    const std::vector<HealthRow> rows = {
        {"fresh record", {}, {}, 0, false, 0s},
        {"the third failure in a row asks for rediscovery, and every one after it",
         {failure, failure, failure, failure},
         {false, false, true, true},
         4,
         false,
         0s},
        {"a success in between starts the count again",
         {failure, failure, success, failure, failure, failure},
         {false, false, false, false, true},
         3,
         false,
         0s},
        {"one failed rediscovery",
         {failure, failure, failure, rediscoveryFailed},
         {false, false, true},
         3,
         true,
         30s},
        {"three failed rediscoveries",
         {rediscoveryFailed, rediscoveryFailed, rediscoveryFailed},
         {},
         0,
         true,
         120s},
        {"four failed rediscoveries", std::vector<Step>(4, rediscoveryFailed), {}, 0, true, 240s},
        {"the back-off is capped at 300 s", std::vector<Step>(5, rediscoveryFailed), {}, 0, true, 300s},
        {"far past the cap", std::vector<Step>(70, rediscoveryFailed), {}, 0, true, 300s},
        {"a network change makes the retry due at once but the connection stays lost",
         {rediscoveryFailed, rediscoveryFailed, rediscoveryFailed, networkChanged},
         {},
         0,
         true,
         0s},
        {"backing off again after a network change starts from 30 s",
         {rediscoveryFailed, rediscoveryFailed, networkChanged, rediscoveryFailed},
         {},
         0,
         true,
         30s},
        {"a successful rediscovery clears everything",
         {failure, failure, failure, rediscoveryFailed, rediscoverySucceeded},
         {false, false, true},
         0,
         false,
         0s},
        {"a successful poll clears a lost connection",
         {failure, rediscoveryFailed, rediscoveryFailed, success},
         {false},
         0,
         false,
         0s},
    };
    for (const auto& row : rows) {
        PollHealth health;
        std::vector<bool> results;
        for (const Step step : row.steps) {
            switch (step) {
            case failure:
                results.push_back(health.recordFailure());
                break;
            case success:
                health.recordSuccess();
                break;
            case rediscoveryFailed:
                health.recordRediscovery(RediscoveryOutcome::failed);
                break;
            case rediscoverySucceeded:
                health.recordRediscovery(RediscoveryOutcome::succeeded);
                break;
            case networkChanged:
                health.resetBackOff();
                break;
            }
        }
        EXPECT_EQ(results, row.failureResults) << row.name;
        EXPECT_EQ(health.consecutiveFailures(), row.consecutiveFailures) << row.name;
        EXPECT_EQ(health.connectionLost(), row.connectionLost) << row.name;
        EXPECT_EQ(health.retryDelay(), row.retryDelay) << row.name;
    }
}

TEST(PollHealth, RetryIsDueOnceTheDelayHasPassed) {
    const Instant last(5000s);
    PollHealth healthy;
    EXPECT_TRUE(healthy.isRetryDue(last, last)) << "no delay: due at once";

    PollHealth lost;
    lost.recordRediscovery(RediscoveryOutcome::failed);
    EXPECT_FALSE(lost.isRetryDue(last + 29900ms, last));
    EXPECT_TRUE(lost.isRetryDue(last + 30s, last));
    EXPECT_TRUE(lost.isRetryDue(last + 31500ms, last));
    EXPECT_TRUE(lost.isRetryDue(last, std::nullopt)) << "never rediscovered: the distant past";
}

TEST(RediscoveryDelay, DoublesFrom30SecondsUpTo300) {
    struct Row {
        int attempts;
        Duration delay;
    };
    for (const auto& row : std::initializer_list<Row>{
             {-3, 30s}, {0, 30s}, {1, 60s}, {2, 120s}, {3, 240s}, {4, 300s}, {10, 300s}, {1'000'000, 300s}}) {
        EXPECT_EQ(rediscoveryDelay(row.attempts), row.delay) << row.attempts;
    }
}

} // namespace
} // namespace tessary
