#include "platform/Debouncer.h"

#include "platform/ManualExecutor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace tessary {
namespace {

using namespace std::chrono_literals;

// What reached the speaker: the value and the virtual time of the send.
struct Sent {
    int value;
    Duration at;
    bool operator==(const Sent&) const = default;
};

void PrintTo(const Sent& sent, std::ostream* out) {
    *out << sent.value << " at " << std::chrono::duration_cast<std::chrono::milliseconds>(sent.at).count()
         << " ms";
}

// One submission: after waiting `after` (virtual time since the previous submission), submit `value`.
struct Submission {
    Duration after;
    int value;
};

std::vector<Sent> debounce(const std::vector<Submission>& submissions, SleepFunction sleep) {
    ManualExecutor executor;
    std::vector<Sent> sent;
    Debouncer debouncer(executor, 150ms, std::move(sleep));
    auto send = [&executor, &sent](int value) -> Task<void> {
        sent.push_back({value, executor.elapsed()});
        co_return;
    };
    for (const auto& submission : submissions) {
        executor.advance(submission.after);
        debouncer.submit(submission.value, send);
    }
    executor.runUntilIdle();
    return sent;
}

// A sleep that ignores cancellation: it wakes only at its deadline and always reports success. With it, only
// the destruction of the older job keeps a stale value from being sent. Its wake-up goes through resumeJob,
// as every awaiter's must, so that it finds a destroyed job gone.
struct DeafSleep {
    Duration duration;
    bool await_ready() const noexcept { return false; }
    template <detail::JobPromise P>
    void await_suspend(std::coroutine_handle<P> self) {
        detail::JobContext& context = *self.promise().context;
        context.executor->postAt(context.executor->now() + duration,
                                 [job = context.shared_from_this(), self] { detail::resumeJob(*job, self); });
    }
    void await_resume() const noexcept {}
};

SleepFunction deafSleep() {
    return [](Duration duration) -> Task<Result<void, Cancelled>> {
        co_await DeafSleep{duration};
        co_return Result<void, Cancelled>();
    };
}

TEST(Debouncer, SendsOnlyTheLastOfAQuickSeries) {
    struct Row {
        const char* name;
        std::vector<Submission> submissions;
        std::vector<Sent> sent;
    };
    const std::vector<Row> rows = {
        {"one value is sent after the delay", {{0ms, 10}}, {{10, 150ms}}},
        {"10, 11, 12 within 150 ms: only 12, 150 ms after the third",
         {{0ms, 10}, {50ms, 11}, {50ms, 12}},
         {{12, 250ms}}},
        {"10, then 11 after 200 ms: both", {{0ms, 10}, {200ms, 11}}, {{10, 150ms}, {11, 350ms}}},
        {"a submission just before the delay ends still replaces the pending one",
         {{0ms, 10}, {149ms, 11}},
         {{11, 299ms}}},
        {"exactly at the delay the first has gone out", {{0ms, 10}, {150ms, 11}}, {{10, 150ms}, {11, 300ms}}},
        {"a long scroll sends once", std::vector<Submission>(20, {20ms, 30}), {{30, 550ms}}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(debounce(row.submissions, runtimeSleep()), row.sent) << row.name;
        EXPECT_EQ(debounce(row.submissions, deafSleep()), row.sent) << row.name << " (sleep ignores cancel)";
    }
}

TEST(Debouncer, DestroyingItSendsNothingMore) {
    for (auto sleep : {runtimeSleep(), deafSleep()}) {
        ManualExecutor executor;
        std::vector<int> sent;
        {
            Debouncer debouncer(executor, 150ms, sleep);
            debouncer.submit(10, [&sent](int value) -> Task<void> {
                sent.push_back(value);
                co_return;
            });
            executor.advance(100ms);
        }
        executor.runUntilIdle();
        EXPECT_TRUE(sent.empty());
    }
}

} // namespace
} // namespace tessary
