/*
 * Tests the coroutine runtime: lazy Task values, jobs started with spawn on an executor, sleeps,
 * cancellation, gather groups, work detached to another thread, and completions resolved from
 * callbacks. Most tests use ManualExecutor, whose virtual clock lets hours of sleeps finish at
 * once; runReady, advance and runUntilIdle decide when each turn happens, so a test can check
 * state between turns. The last test runs QtExecutor inside a real QCoreApplication event loop and
 * checks timing and threads against real time.
 */
#include "platform/Completion.h"
#include "platform/Detached.h"
#include "platform/Group.h"
#include "platform/Job.h"
#include "platform/ManualExecutor.h"
#include "platform/QtExecutor.h"
#include "platform/Sleep.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

using namespace std::chrono_literals;

using Trace = std::vector<std::string>;

// Records when its body runs, so a test can see that creating the task did not start it.
Task<int> answer(Trace& trace) {
    trace.push_back("answer runs");
    co_return 42;
}

Task<int> throwing() {
    throw std::runtime_error("boom");
    // Makes the function a coroutine; without it the throw would happen at the call instead of
    // inside the awaited task.
    co_return 0;
}

TEST(Task, StartsOnlyWhenAwaitedAndPassesResultsAndErrorsThrough) {
    ManualExecutor executor;
    Trace trace;
    // Creating the task does not run it, so runUntilIdle has nothing to do.
    auto task = answer(trace);
    executor.runUntilIdle();
    EXPECT_TRUE(trace.empty()) << "a task that nobody awaits must not run";

    std::string caught;
    // The task is moved into the job, which becomes its only awaiter.
    spawn(executor, [](Task<int> task, Trace& trace, std::string& caught) -> Task<void> {
        trace.push_back("job starts");
        const int value = co_await std::move(task);
        trace.push_back("got " + std::to_string(value));
        try {
            // The exception thrown in throwing's body comes out of this co_await, where the job's
            // own catch takes it.
            co_await throwing();
        } catch (const std::runtime_error& error) {
            caught = error.what();
        }
    }(std::move(task), trace, caught));
    EXPECT_TRUE(trace.empty()) << "spawn must not run the job inline";
    executor.runUntilIdle();
    // The order shows that answer ran only when the job awaited it, within the job's first turn.
    EXPECT_EQ(trace, (Trace{"job starts", "answer runs", "got 42"}));
    EXPECT_EQ(caught, "boom");
    EXPECT_EQ(executor.runningJobs(), 0u);
}

TEST(Job, JobsStartedInOrderRunInThatOrder) {
    ManualExecutor executor;
    Trace trace;
    for (int i = 0; i < 5; ++i) {
        spawn(executor, [](Trace& trace, int i) -> Task<void> {
            trace.push_back("job " + std::to_string(i));
            co_return;
        }(trace, i));
    }
    // Five jobs ready at once run in spawn order, each to its end, since none of them suspends.
    executor.runUntilIdle();
    EXPECT_EQ(trace, (Trace{"job 0", "job 1", "job 2", "job 3", "job 4"}));
}

// One timeline per row: a job sleeps the given durations in turn; the test records the virtual instants at
// which it woke, relative to the start.
struct TimelineCase {
    const char* name;
    std::vector<Duration> sleeps;
    std::vector<Duration> wakes;
};

TEST(Sleep, ManualExecutorRunsLongTimelinesInVirtualTimeExactly) {
    const std::vector<TimelineCase> cases = {
        {"five-second polls for five minutes", std::vector<Duration>(60, 5s), {}},
        {"a burst of fast polls, then back-off", {1500ms, 1500ms, 30s, 60s, 120s, 87ms}, {}},
        {"zero and tiny sleeps", {0ms, 1ns, 0ms}, {}},
    };
    // row is copied so its wakes can be filled from its sleeps; for the second row that gives 1.5
    // s, 3 s, 33 s, 93 s, 213 s and 213.087 s.
    for (auto row : cases) {
        Duration at = 0s;
        for (auto d : row.sleeps) {
            at += d;
            row.wakes.push_back(at);
        }
        ManualExecutor executor;
        std::vector<Duration> woke;
        spawn(executor,
              [](ManualExecutor& executor, std::vector<Duration> sleeps,
                 std::vector<Duration>& woke) -> Task<void> {
                  for (auto d : sleeps) {
                      auto slept = co_await sleepFor(d);
                      // Even zero and 1 ns sleeps must succeed rather than fail.
                      EXPECT_TRUE(slept.hasValue());
                      woke.push_back(executor.elapsed());
                  }
              }(executor, row.sleeps, woke));

        // A real run time under a second for up to 300 s of sleeps shows the executor moves its
        // clock forward instead of waiting.
        const auto realStart = std::chrono::steady_clock::now();
        executor.runUntilIdle();
        EXPECT_LT(std::chrono::steady_clock::now() - realStart, 1s) << row.name;
        EXPECT_EQ(woke, row.wakes) << row.name;
    }
}

TEST(Sleep, WallClockFollowsVirtualTime) {
    // The wall clock starts 1000 s after the epoch, so after a 2.5 s virtual sleep it reads 1002.5
    // s.
    ManualExecutor executor(WallTime(1000s));
    WallTime wallAfter;
    spawn(executor, [](Executor& executor, WallTime& wallAfter) -> Task<void> {
        (void)co_await sleepFor(2500ms);
        wallAfter = executor.wallNow();
    }(executor, wallAfter));
    executor.runUntilIdle();
    EXPECT_DOUBLE_EQ(wallAfter.time_since_epoch().count(), 1002.5);
}

// Stores the sleep's outcome and the virtual time at which the job resumed.
Task<void> sleeper(Duration d, std::optional<Result<void, Cancelled>>& outcome, Duration& at,
                   ManualExecutor& ex) {
    outcome = co_await sleepFor(d);
    at = ex.elapsed();
}

TEST(Cancel, EndsASleepAtOnceWithTheCancellationError) {
    struct Row {
        const char* name;
        std::optional<Duration> cancelAfter; // nullopt: cancelled before the job first runs
        Duration wokeAt;
    };
    const std::vector<Row> rows = {
        {"cancelled before the sleep starts", std::nullopt, 0s},
        {"cancelled during the sleep", 2s, 2s},
    };
    for (const auto& row : rows) {
        ManualExecutor executor;
        std::optional<Result<void, Cancelled>> outcome;
        // -1 marks a job that never resumed.
        Duration at{-1};
        auto job = spawn(executor, sleeper(60s, outcome, at, executor));
        if (row.cancelAfter) {
            executor.advance(*row.cancelAfter);
            ASSERT_FALSE(outcome.has_value()) << row.name;
        }
        // Cancel does not resume the job in place; the wake-up is queued on the executor, which is
        // why outcome is still empty on the next line.
        job.cancel();
        EXPECT_FALSE(outcome.has_value()) << row.name << ": the sleeper must wake through the executor";
        // One ready turn delivers the Cancelled failure at the virtual time of the cancel: 0 s
        // before the first run, 2 s after advancing 2 s.
        executor.runReady();
        ASSERT_TRUE(outcome.has_value()) << row.name;
        EXPECT_EQ(*outcome, (Result<void, Cancelled>(Failure{Cancelled{}}))) << row.name;
        EXPECT_EQ(at, row.wokeAt) << row.name;
        // The 60 s timer is removed rather than left to fire.
        EXPECT_EQ(executor.pendingTimers(), 0u) << row.name;
        EXPECT_TRUE(job.isDone()) << row.name;
    }
}

TEST(Group, GathersInOrderOfCompletionAndCancellationReachesEveryMember) {
    ManualExecutor executor;
    std::vector<std::string> results;
    // Returns its name, with " cancelled" added when the sleep ended in failure.
    auto member = [](std::string name, Duration d) -> Task<std::string> {
        auto slept = co_await sleepFor(d);
        co_return name + (slept ? "" : " cancelled");
    };
    spawn(executor, [](decltype(member) member, std::vector<std::string>& results) -> Task<void> {
        std::vector<Task<std::string>> tasks;
        tasks.push_back(member("slow", 3s));
        tasks.push_back(member("fast", 1s));
        tasks.push_back(member("middle", 2s));
        // gather yields results in the order the members finish, not the order given: fast at 1 s,
        // middle at 2 s, slow at 3 s.
        results = co_await gather(std::move(tasks));
    }(member, results));
    executor.runUntilIdle();
    EXPECT_EQ(results, (std::vector<std::string>{"fast", "middle", "slow"}));
    EXPECT_EQ(executor.elapsed(), 3s) << "members run at the same time";

    results.clear();
    ManualExecutor second;
    auto job = spawn(second, [](decltype(member) member, std::vector<std::string>& results) -> Task<void> {
        std::vector<Task<std::string>> tasks;
        tasks.push_back(member("a", 10s));
        tasks.push_back(member("b", 1s));
        tasks.push_back(member("c", 20s));
        results = co_await gather(std::move(tasks));
    }(member, results));
    // At 5 s only b, a 1 s sleep, has finished, while a and c are still asleep.
    second.advance(5s);
    // The cancel reaches both sleeping members; each still returns its name with " cancelled", and
    // gather returns all three.
    job.cancel();
    second.runReady();
    EXPECT_EQ(results, (std::vector<std::string>{"b", "a cancelled", "c cancelled"}));
    // No virtual time passes after the cancel; the members end at 5 s instead of sleeping on.
    EXPECT_EQ(second.elapsed(), 5s);
    EXPECT_TRUE(job.isDone());
}

TEST(Detached, ResumesOnTheExecutorThreadWithTheResultEvenWhenCancelled) {
    // Runs once without a cancel and once with a cancel while the worker is busy.
    for (bool cancel : {false, true}) {
        ManualExecutor executor;
        const auto executorThread = std::this_thread::get_id();
        std::atomic<bool> release{false};
        std::thread::id workerThread;
        std::thread::id resumedOn;
        int result = 0;
        bool cancelledSeen = false;
        auto job = spawn(executor,
                         [](std::atomic<bool>& release, std::thread::id& worker, std::thread::id& resumed,
                            int& result, bool& cancelledSeen) -> Task<void> {
                             result = co_await runDetached([&release, &worker] {
                                 worker = std::this_thread::get_id();
                                 // The worker waits for release, so the cancel below happens while
                                 // it is still running.
                                 while (!release.load()) {
                                     std::this_thread::sleep_for(1ms);
                                 }
                                 return 7;
                             });
                             resumed = std::this_thread::get_id();
                             cancelledSeen = co_await isCancelled();
                         }(release, workerThread, resumedOn, result, cancelledSeen));
        // First turn: the job hands the function to a worker and suspends.
        executor.runReady();
        if (cancel) {
            job.cancel();
        }
        release = true;
        // Once released, the worker returns 7; the job resumes on this thread with that value even
        // after a cancel, and only isCancelled tells the two runs apart.
        executor.runUntilIdle();
        EXPECT_EQ(result, 7) << "cancel=" << cancel;
        EXPECT_NE(workerThread, executorThread);
        EXPECT_EQ(resumedOn, executorThread);
        EXPECT_EQ(cancelledSeen, cancel);
    }
}

TEST(Completion, ResumesThroughTheExecutorOnceWithTheFirstResult) {
    ManualExecutor executor;
    std::optional<Resolver<int>> keep;
    std::optional<int> got;
    spawn(executor, [](std::optional<Resolver<int>>& keep, std::optional<int>& got) -> Task<void> {
        // The start function only keeps the resolver; the result arrives later from another
        // thread.
        got = co_await awaitCompletion<int>([&keep](Resolver<int> resolve) { keep = resolve; });
    }(keep, got));
    executor.runReady();
    ASSERT_TRUE(keep.has_value());
    // Two calls from another thread; only the first value counts, so got must end as 1, not 2.
    std::thread([&] {
        (*keep)(1);
        (*keep)(2);
    }).join();
    EXPECT_FALSE(got.has_value()) << "the waiter resumes on the executor's turn, not in the resolver";
    executor.runReady();
    EXPECT_EQ(got, 1);
}

TEST(Executor, DestroyingItEndsSuspendedJobsWithoutLeaks) {
    std::optional<Result<void, Cancelled>> outcome;
    Duration at{};
    {
        ManualExecutor executor;
        spawn(executor,
              [](std::optional<Result<void, Cancelled>>& outcome, Duration& at,
                 ManualExecutor& ex) -> Task<void> {
                  std::vector<Task<void>> tasks;
                  tasks.push_back(sleeper(1h, outcome, at, ex));
                  // The sleeper is nested in a gather, so the executor has a chain of frames to
                  // tear down, not just the job's own.
                  co_await gather(std::move(tasks));
              }(outcome, at, executor));
        // After 1 s the job is still suspended in its one-hour sleep.
        executor.advance(1s);
        EXPECT_EQ(executor.runningJobs(), 1u);
    }
    // Destroying the executor ended the job without resuming it, so the sleeper never stored an
    // outcome.
    EXPECT_FALSE(outcome.has_value());
}

TEST(Job, AnUnexpectedExceptionIsLoggedNotLost) {
    // Static because the handler must be a captureless lambda: qInstallMessageHandler takes a
    // plain function pointer.
    static QStringList messages;
    messages.clear();
    // Keeps the handler that was installed before, to put it back once the executor is gone.
    auto previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg) {
                messages << text;
            }
        });
    {
        ManualExecutor executor;
        // With the log policy, an exception that escapes a job ends that job and is written as one
        // critical message containing its text.
        executor.setUnexpectedExceptionPolicy(UnexpectedExceptionPolicy::log);
        spawn(executor, []() -> Task<void> { co_await throwing(); }());
        executor.runUntilIdle();
        EXPECT_EQ(executor.runningJobs(), 0u);
    }
    qInstallMessageHandler(previous);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(u"boom"_s)) << messages.front().toStdString();
}

TEST(QtExecutor, SleepsNeverEndEarlyAndResumeOnTheMainThread) {
    int argc = 1;
    char name[] = "runtime-test";
    char* argv[] = {name, nullptr};
    // QtExecutor runs its jobs from a Qt event loop, so the test makes the application and drives
    // it with exec.
    QCoreApplication app(argc, argv);
    QtExecutor executor;
    const auto mainThread = std::this_thread::get_id();
    std::vector<Duration> shortfalls;
    bool threadsOk = true;
    spawn(executor,
          [](QtExecutor& executor, std::vector<Duration>& shortfalls, bool& threadsOk,
             std::thread::id mainThread) -> Task<void> {
              for (auto d : {1ms, 3ms, 7ms, 20ms, 2ms, 15ms}) {
                  const auto before = executor.now();
                  (void)co_await sleepFor(d);
                  // The shortfall is the requested time minus the measured time; zero or less
                  // means the sleep did not end early.
                  shortfalls.push_back(d - (executor.now() - before));
                  // A round trip through a worker thread, after which the job must be back on the
                  // main thread.
                  const int fromThread = co_await runDetached([] { return 1; });
                  threadsOk = threadsOk && fromThread == 1 && std::this_thread::get_id() == mainThread;
              }
              QCoreApplication::quit();
          }(executor, shortfalls, threadsOk, mainThread));
    // A 10 s guard: if the timeline has not called quit by then, the loop exits with 1, so a hang
    // fails the test instead of stalling the run.
    QTimer::singleShot(10s, &app, [] { QCoreApplication::exit(1); });
    ASSERT_EQ(app.exec(), 0) << "the timeline did not finish";
    ASSERT_EQ(shortfalls.size(), 6u);
    for (auto shortfall : shortfalls) {
        EXPECT_LE(shortfall, Duration::zero());
    }
    EXPECT_TRUE(threadsOk);
}

} // namespace
} // namespace tessary
