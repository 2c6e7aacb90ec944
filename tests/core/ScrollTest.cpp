#include "core/Scroll.h"
#include "core/Debouncer.h"

#include "platform/ManualExecutor.h"
#include "platform/Sleep.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tessary {
namespace {

using namespace std::chrono_literals;

TEST(ScrollAccumulator, TurnsDeltasIntoWholeStepsAndKeepsTheRemainder) {
    struct Row {
        const char* name;
        std::vector<double> deltas;
        ScrollInversion inversion;
        std::vector<int> steps;
        double remainder;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Row> rows = {
        {"small deltas add up, inverted", {2.0, 2.0, 2.0}, ScrollInversion::on, {0, 0, 1}, 1.0},
        {"small deltas add up, not inverted", {2.0, 2.0, 2.0}, ScrollInversion::off, {0, 0, -1}, -1.0},
        {"one big delta", {12.0}, ScrollInversion::on, {2}, 2.0},
        {"a delta and its opposite", {3.0, -3.0}, ScrollInversion::on, {0, 0}, 0.0},
        {"truncation toward zero, up", {7.5}, ScrollInversion::on, {1}, 2.5},
        {"truncation toward zero, down", {7.5}, ScrollInversion::off, {-1}, -2.5},
        {"a remainder carries into the other direction", {4.0, -8.0}, ScrollInversion::on, {0, 0}, -4.0},
        {"exactly one step", {-5.0}, ScrollInversion::off, {1}, 0.0},
        {"a broken event is dropped and later ones still count",
         {4.0, inf, 6.0},
         ScrollInversion::on,
         {0, 0, 1},
         1.0},
        {"an absurd delta moves at most 1000 steps", {1e300, 2.0}, ScrollInversion::on, {1000, 0}, 2.0},
    };
    for (const auto& row : rows) {
        ScrollAccumulator accumulator;
        std::vector<int> steps;
        for (double delta : row.deltas) {
            steps.push_back(accumulator.steps(delta, row.inversion));
        }
        EXPECT_EQ(steps, row.steps) << row.name;
        EXPECT_DOUBLE_EQ(accumulator.accumulated(), row.remainder) << row.name;
    }
}

TEST(ScrolledVolume, ClampsToTheRange) {
    struct Row {
        int from, steps, volume;
    };
    for (const auto& row : std::initializer_list<Row>{{50, 1, 51},
                                                      {50, -3, 47},
                                                      {98, 5, 100},
                                                      {2, -5, 0},
                                                      {100, 1, 100},
                                                      {0, -1, 0},
                                                      {0, 1000, 100}}) {
        EXPECT_EQ(scrolledVolume(row.from, row.steps), row.volume) << row.from << " + " << row.steps;
    }
}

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

std::vector<Sent> debounce(const std::vector<Submission>& submissions, Debouncer::Sleep sleep) {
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
// the ticket keeps a stale value from being sent.
struct DeafSleep {
    Duration duration;
    bool await_ready() const noexcept { return false; }
    template <detail::JobPromise P>
    void await_suspend(std::coroutine_handle<P> self) {
        Executor* executor = self.promise().context->executor;
        executor->postAt(executor->now() + duration, [self] { self.resume(); });
    }
    void await_resume() const noexcept {}
};

Debouncer::Sleep deafSleep() {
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
        EXPECT_EQ(debounce(row.submissions, Debouncer::runtimeSleep()), row.sent) << row.name;
        EXPECT_EQ(debounce(row.submissions, deafSleep()), row.sent) << row.name << " (sleep ignores cancel)";
    }
}

TEST(Debouncer, DestroyingItSendsNothingMore) {
    for (auto sleep : {Debouncer::runtimeSleep(), deafSleep()}) {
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
