/*
 * Checks that a job scope ends its jobs completely. Each spawned job is counted until it finishes,
 * and destroying or cancelling the scope destroys a suspended job's coroutine frame on the spot,
 * whatever it waits in, so its locals are gone and its trace never grows again. Probe records a
 * job's progress and counts its live Local objects. Outside holds the far ends of waits that can
 * still fire after the job is gone. Each AbandonRow pairs one kind of wait with the steps that
 * complete it around the end. Everything runs on a ManualExecutor, so a turn happens only when the
 * test asks for one.
 */
#include "platform/JobScope.h"
#include "platform/Completion.h"
#include "platform/Detached.h"
#include "platform/Generation.h"
#include "platform/Group.h"
#include "platform/ManualExecutor.h"
#include "platform/Sleep.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessary {
namespace {

using namespace std::chrono_literals;

using Trace = std::vector<std::string>;

// What a job did, and how many of its locals are still alive: a destroyed job's locals are gone at once and
// its trace ends where it was suspended.
struct Probe {
    // Appended in order by the job; tests compare it whole, so any step that ran after the job
    // should have gone shows up as an extra entry.
    Trace trace;
    // Raised by each Local's constructor and lowered by its destructor, so zero means every Local
    // on the job's frames has been destroyed.
    int alive = 0;
};

// Exists only to be destroyed along with the coroutine frame that holds it; copying is deleted so
// one object stands for exactly one count in alive.
class Local {
public:
    explicit Local(Probe& probe) : probe_(probe) { ++probe_.alive; }
    ~Local() { --probe_.alive; }
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;

private:
    Probe& probe_;
};

// What outlives the job: the far ends of its waits.
struct Outside {
    // Filled by the completion's start function once the job suspends, and left empty by rows that
    // wait on something else.
    std::optional<Resolver<int>> resolver;
    // Keeps the detached worker in its loop until afterEnd sets it, so the worker can only finish
    // after the job has been ended.
    std::atomic<bool> release{false};
    // Set by the worker just before it returns, to show that detached work still runs to its end.
    std::atomic<bool> workerFinished{false};
};

// A nested task with a Local of its own, so alive reaches zero only if ending the outer job also
// destroys this inner frame.
Task<void> sleepInside(Probe& probe, Duration d) {
    const Local local(probe);
    (void)co_await sleepFor(d);
    probe.trace.push_back("inner task resumed");
}

using Body = std::function<Task<void>(Probe&, Outside&)>;

// A job that records where it got to around one kind of wait.
Task<void> waitingJob(Probe& probe, Outside& outside, Body wait) {
    // Made before the first trace entry, so alive stays above zero for as long as the job is
    // suspended in wait.
    const Local local(probe);
    probe.trace.push_back("started");
    // The job's only suspension point; the tests expect the trace to stop at "started" because the
    // job is ended here.
    co_await wait(probe, outside);
    probe.trace.push_back("resumed");
}

struct AbandonRow {
    const char* name;
    Body wait;
    // Run just before and just after the job is ended: they complete what it was waiting for.
    std::function<void(Outside&)> beforeEnd = [](Outside&) {};
    std::function<void(Outside&)> afterEnd = [](Outside&) {};
};

// Built once on first use; rows that need no completing leave beforeEnd or afterEnd as the default
// no-ops. The first row's wait is also used alone by AJobNotYetStartedNeverStarts.
const std::vector<AbandonRow>& abandonRows() {
    static const std::vector<AbandonRow> rows = {
        {"a sleep", [](Probe& probe, Outside&) -> Task<void> { co_await sleepInside(probe, 1h); }},
        {"a completion resolved later from another thread",
         [](Probe&, Outside& outside) -> Task<void> {
             (void)co_await awaitCompletion<int>(
                 [&outside](Resolver<int> resolve) { outside.resolver = resolve; });
         },
         [](Outside&) {},
         [](Outside& outside) { std::thread([&outside] { (*outside.resolver)(1); }).join(); }},
        {"a completion whose wake-up is already queued",
         [](Probe&, Outside& outside) -> Task<void> {
             (void)co_await awaitCompletion<int>(
                 [&outside](Resolver<int> resolve) { outside.resolver = resolve; });
         },
         [](Outside& outside) { (*outside.resolver)(1); }},
        {"a group whose members sleep",
         [](Probe& probe, Outside&) -> Task<void> {
             // Two members in one gather, so ending the job must tear down both suspended sleeps
             // and their timers.
             std::vector<Task<void>> members;
             members.push_back(sleepInside(probe, 1h));
             members.push_back(sleepInside(probe, 2h));
             co_await gather(std::move(members));
         }},
        {"detached work that finishes after the job is gone",
         [](Probe&, Outside& outside) -> Task<void> {
             (void)co_await runDetached([&outside] {
                 // Spins on release with short real sleeps, so the worker thread does not depend
                 // on the executor or on the job.
                 while (!outside.release.load()) {
                     std::this_thread::sleep_for(1ms);
                 }
                 outside.workerFinished = true;
                 return 7;
             });
         },
         [](Outside&) {}, [](Outside& outside) { outside.release = true; }},
    };
    return rows;
}

// The two ways a scope ends its jobs; each row is run once with each.
enum class Ending { destroyScope, cancelScope };

TEST(JobScope, AJobAbandonedInAnyWaitIsDestroyedAtOnceAndNeverResumes) {
    // Ten cases, five rows times two endings, each with its own executor, probe and outside, so no
    // case sees another's leftovers.
    for (const auto& row : abandonRows()) {
        for (const auto ending : {Ending::destroyScope, Ending::cancelScope}) {
            const std::string name =
                std::string(row.name) +
                (ending == Ending::destroyScope ? " (scope destroyed)" : " (scope cancelled)");
            ManualExecutor executor;
            Probe probe;
            Outside outside;
            // Held through a unique_ptr so the destroyScope case can destroy the scope in the
            // middle of the test.
            auto scope = std::make_unique<JobScope>(executor);
            scope->spawn(waitingJob(probe, outside, row.wait));
            // One turn: the job runs up to its wait and suspends there.
            executor.runReady();
            ASSERT_EQ(probe.trace, Trace{"started"}) << name;
            ASSERT_GT(probe.alive, 0) << name;
            ASSERT_EQ(scope->count(), 1u) << name;

            // For the queued wake-up row this resolves the completion first, so a resumption is
            // already waiting in the executor when the job is ended.
            row.beforeEnd(outside);
            if (ending == Ending::destroyScope) {
                scope.reset();
            } else {
                scope->cancel();
                // The scope must already be empty when cancel returns, not only after a later
                // turn.
                EXPECT_TRUE(scope->empty()) << name;
            }
            EXPECT_EQ(probe.alive, 0) << name << ": the job's locals are destroyed inside the cancel";
            // No job and no timer may be left behind; a one-hour sleep that survived would still
            // have a timer pending.
            EXPECT_EQ(executor.runningJobs(), 0u) << name;
            EXPECT_EQ(executor.pendingTimers(), 0u) << name;

            // Completes the outstanding waits after the end, from another thread or by releasing
            // the worker; neither may bring the destroyed job back.
            row.afterEnd(outside);
            // Runs every remaining turn and timer, so any leftover resumption of the job would add
            // to the trace here.
            executor.runUntilIdle();
            EXPECT_EQ(probe.trace, Trace{"started"}) << name << ": nothing of the job runs after the cancel";
            // Only the detached row's afterEnd sets release.
            if (outside.release) {
                EXPECT_TRUE(outside.workerFinished) << name << ": detached work runs to its end";
            }
        }
    }
}

TEST(JobScope, CountsItsRunningJobsAndTakesNewOnesAfterACancel) {
    ManualExecutor executor;
    Probe probe;
    JobScope scope(executor);
    EXPECT_TRUE(scope.empty());
    for (auto d : {1s, 2s, 3s}) {
        scope.spawn(sleepInside(probe, d));
    }
    EXPECT_EQ(scope.count(), 3u) << "a job counts from its spawn, before its first turn";
    // At 1.5 s only the 1 s sleep has finished, which leaves the 2 s and 3 s jobs.
    executor.advance(1500ms);
    EXPECT_EQ(scope.count(), 2u);

    // Ends the two remaining jobs; the scope stays usable for new spawns.
    scope.cancel();
    EXPECT_TRUE(scope.empty());
    scope.spawn(sleepInside(probe, 1s));
    executor.runUntilIdle();
    EXPECT_EQ(probe.trace, (Trace{"inner task resumed", "inner task resumed"}))
        << "the first job ended by itself, the one spawned after the cancel too";
    EXPECT_TRUE(scope.empty());
}

TEST(JobScope, AJobNotYetStartedNeverStarts) {
    ManualExecutor executor;
    Probe probe;
    Outside outside;
    {
        JobScope scope(executor);
        // Spawned but never given a turn, so destroying the scope must drop the job before its
        // body runs: no trace entry, and no Local is ever made.
        scope.spawn(waitingJob(probe, outside, abandonRows().front().wait));
    }
    // If the job were still queued in the executor, it would start here.
    executor.runUntilIdle();
    EXPECT_TRUE(probe.trace.empty());
    EXPECT_EQ(probe.alive, 0);
}

TEST(JobScope, AJobThatCancelsItsOwnScopeRunsToItsNextSuspensionAndEndsThere) {
    ManualExecutor executor;
    Probe probe;
    auto scope = std::make_unique<JobScope>(executor);
    // The job gets a reference to the unique_ptr that owns its own scope.
    scope->spawn([](Probe& probe, std::unique_ptr<JobScope>& scope) -> Task<void> {
        const Local local(probe);
        // Destroys the scope from inside its own job; the job is not cut off mid-turn but runs on
        // to its next suspension.
        scope.reset();
        // Awaiting isCancelled does not end the job: the next trace entry is still recorded, and
        // it reads cancelled.
        const bool cancelled = co_await isCancelled();
        probe.trace.push_back(cancelled ? "runs on, cancelled" : "runs on, not cancelled");
        // The sleep fails at once instead of suspending, so the job goes on past it.
        const auto slept = co_await sleepFor(1s);
        probe.trace.push_back(slept ? "slept" : "sleep failed at once");
        (void)co_await awaitCompletion<int>([](Resolver<int> resolve) { resolve(1); });
        probe.trace.push_back("resumed after a suspension");
    }(probe, scope));
    executor.runUntilIdle();
    EXPECT_EQ(probe.trace, (Trace{"runs on, cancelled", "sleep failed at once"}));
    EXPECT_EQ(probe.alive, 0);
    EXPECT_EQ(executor.runningJobs(), 0u);
}

TEST(Generation, ATicketIsCurrentUntilTheGenerationAdvances) {
    Generation generation;
    // A ticket taken before any advance stays current until the generation moves on.
    const auto before = generation.current();
    EXPECT_TRUE(before.isCurrent());
    // advance returns the ticket of the new generation and retires the older ones, as before
    // shows.
    const auto first = generation.advance();
    EXPECT_FALSE(before.isCurrent());
    EXPECT_TRUE(first.isCurrent());
    EXPECT_TRUE(generation.current().isCurrent());
    EXPECT_EQ(generation.current().value(), first.value());
    (void)generation.advance();
    EXPECT_FALSE(first.isCurrent()) << "a later advance retires it too";
}

} // namespace
} // namespace tessary
