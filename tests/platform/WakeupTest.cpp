// The poll loop's wake-able sleep in virtual time: a wake ends the sleep under way, a wake between sleeps is
// kept for the next one, several wakes are one, and without wakes it is sleepFor to the millisecond.
#include "platform/Wakeup.h"

#include "platform/Job.h"
#include "platform/JobScope.h"
#include "platform/ManualExecutor.h"
#include "platform/Sleep.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace std::chrono_literals;

namespace tessary {
namespace {

using Ended = Wakeup::Ended;

// One finished sleep: the virtual time since the executor started, and how the sleep ended.
struct End {
    Duration at;
    std::optional<Ended> how; // absent: cancelled
    bool operator==(const End&) const = default;
};

// gtest finds this overload by argument-dependent lookup and prints End values with it when an
// expectation fails.
void PrintTo(const End& end, std::ostream* out) {
    *out << std::chrono::duration_cast<std::chrono::milliseconds>(end.at).count() << " ms: "
         << (!end.how                   ? "cancelled"
             : *end.how == Ended::woken ? "woken"
                                        : "time up");
}

// A loop like the controller's: sleep 10 s on the wakeup, then a tick that takes 2 s.
Task<void> ticker(Wakeup& wakeup, int sleeps, ManualExecutor& executor, std::vector<End>& ends) {
    for (int i = 0; i < sleeps; ++i) {
        const auto slept = co_await wakeup.sleepFor(10s);
        // A result with a value carries how the sleep ended; an empty result means the job was
        // cancelled, and the loop stops.
        ends.push_back({executor.elapsed(), slept ? std::optional(slept.value()) : std::nullopt});
        if (!slept) {
            co_return;
        }
        // This plain sleep is not on the wakeup, so a wake during the tick is held until the next
        // wakeup.sleepFor.
        const auto ticked = co_await sleepFor(2s);
        if (!ticked) {
            co_return;
        }
    }
}

// Times count from the executor's start. In the "during the tick" row, the first sleep ends at 10
// s and the tick runs from 10 s to 12 s. The wake at 11 s is held, so the next sleep ends woken at
// 12 s. With no wake, the second sleep ends at 10 + 2 + 10 = 22 s.
TEST(Wakeup, EndsTheSleepUnderWayOrTheNextAndManyWakesAreOne) {
    struct Row {
        const char* name;
        int wakesBeforeStart;
        std::vector<std::pair<Duration, int>> wakes; // at, how many in that turn
        int sleeps;
        std::vector<End> expected;
    };
    const std::vector<Row> rows = {
        {"no wake: each sleep lasts its full time", 0, {}, 2, {{10s, Ended::timeUp}, {22s, Ended::timeUp}}},
        {"a wake ends the sleep under way at once",
         0,
         {{3s, 1}},
         2,
         {{3s, Ended::woken}, {15s, Ended::timeUp}}},
        {"two wakes in one turn are one", 0, {{3s, 2}}, 2, {{3s, Ended::woken}, {15s, Ended::timeUp}}},
        {"a wake during the tick ends the next sleep at once",
         0,
         {{11s, 1}},
         2,
         {{10s, Ended::timeUp}, {12s, Ended::woken}}},
        {"wakes during the tick are one",
         0,
         {{11s, 1}, {11500ms, 1}},
         3,
         {{10s, Ended::timeUp}, {12s, Ended::woken}, {24s, Ended::timeUp}}},
        {"wakes before the first sleep are kept as one",
         2,
         {},
         2,
         {{0s, Ended::woken}, {12s, Ended::timeUp}}},
    };
    for (const auto& row : rows) {
        ManualExecutor executor;
        Wakeup wakeup;
        std::vector<End> ends;
        // These wakes happen before the job is spawned, so nothing is sleeping yet and they can
        // only be held.
        for (int i = 0; i < row.wakesBeforeStart; ++i) {
            wakeup.wake();
        }
        for (const auto& [at, count] : row.wakes) {
            // at and count are captured by value because the row loop's bindings do not outlive
            // each pass.
            executor.postAt(executor.now() + at, [&wakeup, &ends, at, count] {
                const auto before = ends.size();
                for (int i = 0; i < count; ++i) {
                    wakeup.wake();
                }
                // The sleeper resumes through the executor, never inside wake().
                EXPECT_EQ(ends.size(), before)
                    << std::chrono::duration_cast<std::chrono::milliseconds>(at).count();
            });
        }
        auto job = spawn(executor, ticker(wakeup, row.sleeps, executor, ends));
        // runUntilIdle moves virtual time forward through every timer until nothing is left to
        // run.
        executor.runUntilIdle();
        EXPECT_EQ(ends, row.expected) << row.name;
        EXPECT_TRUE(job.isDone()) << row.name;
        EXPECT_EQ(executor.pendingTimers(), 0u) << row.name;
        // Every wake was used up by a sleep, so none is left pending at the end.
        EXPECT_FALSE(wakeup.isPending()) << row.name;
    }
}

TEST(Wakeup, ACancelledSleepEndsWithCancelledOnceAlsoWhenAWakeCameFirst) {
    struct Row {
        const char* name;
        bool wakeFirst;
    };
    for (const auto& row :
         {Row{"cancelled while sleeping", false}, Row{"woken, then cancelled in the same turn", true}}) {
        ManualExecutor executor;
        Wakeup wakeup;
        std::vector<End> ends;
        auto job = spawn(executor, ticker(wakeup, 1, executor, ends));
        // Four seconds into the first 10-second sleep.
        executor.advance(4s);
        if (row.wakeFirst) {
            wakeup.wake();
        }
        // The wake has not resumed the sleeper yet, so the cancel in the same turn wins and the
        // sleep reports cancelled, not woken.
        job.cancel();
        executor.runUntilIdle();
        EXPECT_EQ(ends, (std::vector<End>{{4s, std::nullopt}})) << row.name;
        EXPECT_TRUE(job.isDone()) << row.name;
        EXPECT_EQ(executor.pendingTimers(), 0u) << row.name;
        // The sleep is over: a later wake is kept, not sent to a finished job.
        wakeup.wake();
        EXPECT_TRUE(wakeup.isPending()) << row.name;
    }
}

TEST(Wakeup, ASleepDestroyedWithItsJobIsNeverWoken) {
    ManualExecutor executor;
    Wakeup wakeup;
    std::vector<End> ends;
    {
        // Leaving this block destroys the scope, and with it the job one second into its sleep.
        // The coroutine is destroyed rather than resumed, so it records no End.
        JobScope scope(executor);
        scope.spawn(ticker(wakeup, 1, executor, ends));
        executor.advance(1s);
    }
    wakeup.wake();
    executor.runUntilIdle();
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(executor.pendingTimers(), 0u);
    // No sleeper is left, so the wake stays pending instead of reaching the destroyed job.
    EXPECT_TRUE(wakeup.isPending());
}

} // namespace
} // namespace tessary
