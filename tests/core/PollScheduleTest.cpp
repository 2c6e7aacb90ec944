/*
 * Table-driven tests of the polling timetable: how PollSchedule::interval picks the burst or the
 * normal gap, how PollHealth counts failed polls and backs off failed rediscoveries, how
 * rediscoveryDelay grows, and how decideTick turns one TickFacts snapshot into one of four steps.
 * Each row carries a name that is streamed into its expectations, so a failure points at its row.
 * Health rows replay steps on a fresh record and compare its counters afterwards. Tick rows reach
 * a lost connection through lostAfter rather than by setting fields.
 */
#include "core/PollSchedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessary {
namespace {

using namespace std::chrono_literals;

// The boundary is strict: a burst ending exactly at now already gives the 5 s interval. Only an
// end later than now, even by 1 ms, gives 1500 ms. A missing or past end gives 5 s too.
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

// One PollHealth case: steps replayed in order on a fresh record, the value each failure step
// returned, and the counters expected at the end.
struct HealthRow {
    const char* name;
    std::vector<Step> steps;
    std::vector<bool> failureResults; // what each recordFailure returned, in order
    int consecutiveFailures;
    bool connectionLost;
    Duration retryDelay;
};

// Traced from the rows: three failures and one failed rediscovery leave the count at 3, the
// connection lost and a 30 s delay, so a failed rediscovery does not clear the failure count. A
// success or a successful rediscovery clears all three. Each further failed rediscovery doubles
// the delay (30, 60, 120, 240) up to 300 s. resetBackOff zeroes the delay, restarts the doubling
// at 30 s and leaves the connection lost.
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
                // Only failure steps record a result, so failureResults holds one entry per
                // failure step. recordFailure starts returning true at the third failure in a row.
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

// isRetryDue(now, lastRediscoveryAt) is inclusive. With the 30 s delay of one failed rediscovery,
// 29.9 s after the last one is early and exactly 30 s is due. A missing last rediscovery counts as
// the distant past. A healthy record has no delay and is due at once.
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

// The delay is 30 s doubled once per attempt and held at 300 s. Negative counts behave like 0, and
// a count of a million still gives 300 s. PollHealth's delay after n failed rediscoveries equals
// rediscoveryDelay(n - 1): one failure gives 30 s, three give 120 s.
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

// A health record whose connection is lost after `rediscoveries` failed rediscoveries.
PollHealth lostAfter(int rediscoveries) {
    PollHealth health;
    for (int i = 0; i < rediscoveries; ++i) {
        health.recordRediscovery(RediscoveryOutcome::failed);
    }
    return health;
}

// Printing step names makes a failed row show readable steps rather than enum numbers.
const char* stepName(TickStep step) {
    switch (step) {
    case TickStep::wait:
        return "wait";
    case TickStep::rediscover:
        return "rediscover";
    case TickStep::refreshTopologyThenPoll:
        return "refresh topology then poll";
    case TickStep::poll:
        return "poll";
    }
    return "?";
}

// Rules seen in the rows, with no targets: search again once rediscoveryDelay(emptyRediscoveries)
// has passed since the last search (30 s, or 120 s after two empty searches). A lost record does
// not hold this back. With targets, a lost connection waits until its retry is due and then falls
// through to the topology rule. Under that rule, topology 10 s old or never read is refreshed
// before the poll, but only when there is a device to ask. Otherwise the step is a plain poll.
TEST(TickDecision, EachTickWaitsRediscoversOrPollsAsTheRecordSays) {
    const Instant now(1000s);
    struct Row {
        const char* name;
        TickFacts facts;
        TickStep step;
    };
    const auto times = [](std::optional<Instant> topology, std::optional<Instant> rediscovery,
                          int empty = 0) {
        return PollTimes{.lastTopologyAt = topology,
                         .lastRediscoveryAt = rediscovery,
                         .emptyRediscoveries = empty,
                         .burstUntil = std::nullopt};
    };
    // lostAfter(9) is far enough past the cap for a 300 s delay, so the last two rows test the
    // edge at 299 s and 300 s.
    const std::vector<Row> rows = {
        {"no targets, never searched",
         {false, false, {}, times(std::nullopt, std::nullopt)},
         TickStep::rediscover},
        {"no targets, searched 29 s ago", {false, true, {}, times(now, now - 29s)}, TickStep::wait},
        {"no targets, searched 30 s ago", {false, true, {}, times(now, now - 30s)}, TickStep::rediscover},
        {"no targets, two empty searches, 119 s ago",
         {false, false, {}, times(now, now - 119s, 2)},
         TickStep::wait},
        {"no targets, two empty searches, 120 s ago",
         {false, false, {}, times(now, now - 120s, 2)},
         TickStep::rediscover},
        {"no targets, a lost record does not hold the search",
         {false, false, lostAfter(5), times(now, now - 30s)},
         TickStep::rediscover},
        {"targets, topology 9 s old", {true, true, {}, times(now - 9s, std::nullopt)}, TickStep::poll},
        {"targets, topology 10 s old",
         {true, true, {}, times(now - 10s, std::nullopt)},
         TickStep::refreshTopologyThenPoll},
        {"targets, topology never read",
         {true, true, {}, times(std::nullopt, std::nullopt)},
         TickStep::refreshTopologyThenPoll},
        {"targets, old topology but no device to ask",
         {true, false, {}, times(now - 60s, std::nullopt)},
         TickStep::poll},
        {"lost, retry after one failure due in 30 s, 29 s passed",
         {true, true, lostAfter(1), times(now, now - 29s)},
         TickStep::wait},
        {"lost, retry due",
         {true, true, lostAfter(1), times(now - 60s, now - 30s)},
         TickStep::refreshTopologyThenPoll},
        {"lost, never rediscovered", {true, true, lostAfter(1), times(now, std::nullopt)}, TickStep::poll},
        {"lost long, 299 s of 300", {true, true, lostAfter(9), times(now, now - 299s)}, TickStep::wait},
        {"lost long, 300 s", {true, true, lostAfter(9), times(now, now - 300s)}, TickStep::poll},
    };
    for (const auto& row : rows) {
        EXPECT_STREQ(stepName(decideTick(row.facts, now)), stepName(row.step)) << row.name;
    }
}

} // namespace
} // namespace tessary
