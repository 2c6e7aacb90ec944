// ManualExecutor: virtual time for tests. Nothing runs until the test says so: runUntilIdle() runs what is
// ready and, when nothing is, jumps the clocks to the next timer; advance() moves both clocks by a duration,
// running every timer that falls due on the way at its own instant. A five-minute timeline runs in
// milliseconds, and every "now" it observes is exact.
//
// Background work started with runDetached() is real: runUntilIdle() waits for it before it moves the clock.
//
// Threading: used on the test's thread; post() from any thread. Owned by the test.
#pragma once

#include "platform/Executor.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <optional>

namespace tessary {

class ManualExecutor final : public Executor {
public:
    // Starts the monotonic clock at an arbitrary instant and the wall clock at wallStart.
    explicit ManualExecutor(WallTime wallStart = WallTime(std::chrono::seconds(1'800'000'000)));
    ~ManualExecutor() override;

    void post(std::function<void()> fn) override;
    TimerId postAt(Instant deadline, std::function<void()> fn) override;
    void cancelTimer(TimerId id) override;
    Instant now() const override { return now_; }
    WallTime wallNow() const override;

    void beginExternalWork() override;
    void finishExternalWork(std::function<void()> fn) override;

    // Runs ready callbacks (and those they post) without moving the clock. Returns how many ran.
    std::size_t runReady();
    // Runs until nothing is ready, no background work is out and no timer is left, or until the clock would
    // pass `limit` from now. Returns the virtual time that passed.
    Duration runUntilIdle(Duration limit = std::chrono::hours(24));
    // Moves the clocks forward by d, running everything that falls due on the way.
    void advance(Duration d);
    // Sets the wall clock alone, as a time correction or the user would; the monotonic clock and the timers
    // do not notice.
    void setWallClock(WallTime now);

    std::size_t pendingTimers() const { return timers_.size(); }
    // The virtual time elapsed since construction.
    Duration elapsed() const { return now_ - start_; }

private:
    std::optional<std::function<void()>> takeReady();
    bool runNextTimerUntil(Instant limit);

    struct TimerKey {
        Instant deadline;
        TimerId id;
        auto operator<=>(const TimerKey&) const = default;
    };

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> ready_;
    int externalWork_ = 0;

    std::map<TimerKey, std::function<void()>> timers_;
    std::map<TimerId, Instant> deadlines_;
    TimerId nextTimer_ = 1;
    Instant start_;
    Instant now_;
    WallTime wallStart_;
};

} // namespace tessary
