// Wakeup: a sleep that someone else can end early. The controller's poll loop sleeps on one until its next
// tick; a speaker's event wakes it, so that the tick comes now instead of at the end of the interval.
//
// A wake while nobody sleeps is kept for the next sleep, which then returns at once: a wake that arrives
// while a tick runs must not be lost, since that tick may have read the speaker before the change. Any number
// of wakes before a sleep is one. Without wakes, a sleep is exactly sleepFor's: it never ends early, and it
// ends at once with `Cancelled` when its job is cancelled.
//
// Threading: main thread only; the woken job resumes through the executor, never inside wake(). Ownership:
// owned by the object whose job sleeps on it, declared before that job's scope, so that no sleep outlives it;
// one sleeper at a time. Not copyable.
#pragma once

#include "platform/Result.h"
#include "platform/Task.h"

namespace tessary {

class Wakeup;

namespace detail {
class WakeupAwaiter {
public:
    enum class Ended { timeUp, woken };

    WakeupAwaiter(Wakeup& wakeup, Duration duration) : wakeup_(wakeup), duration_(duration) {}
    WakeupAwaiter(const WakeupAwaiter&) = delete;
    WakeupAwaiter& operator=(const WakeupAwaiter&) = delete;
    ~WakeupAwaiter();

    bool await_ready() const noexcept { return false; }

    template <JobPromise P>
    bool await_suspend(std::coroutine_handle<P> self) {
        JobContext& context = *self.promise().context;
        if (context.scope->isCancelled()) {
            cancelled_ = true;
            return false;
        }
        if (takePendingWake()) {
            ended_ = Ended::woken;
            return false;
        }
        suspend(context, self);
        return true;
    }

    Result<Ended, Cancelled> await_resume();

private:
    friend class tessary::Wakeup;

    bool takePendingWake();
    void suspend(JobContext& context, std::coroutine_handle<> waiter);
    // Ends the wait through the executor; the first of the timer, a wake and a cancellation decides.
    void end(Ended how);

    Wakeup& wakeup_;
    Duration duration_;
    Executor* executor_ = nullptr;
    std::shared_ptr<JobContext> job_;
    std::coroutine_handle<> waiter_;
    Executor::TimerId timer_ = 0;
    CancellationScope::Registration registration_;
    bool waiting_ = false;
    bool cancelled_ = false;
    Ended ended_ = Ended::timeUp;
};
} // namespace detail

class Wakeup {
public:
    using Ended = detail::WakeupAwaiter::Ended;

    Wakeup() = default;
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    // `co_await wakeup.sleepFor(d)`: `timeUp` after d, `woken` at once after wake(), or `Cancelled`.
    detail::WakeupAwaiter sleepFor(Duration duration) { return detail::WakeupAwaiter(*this, duration); }
    // Ends the sleep under way, or the next one.
    void wake();
    // A wake is kept for the next sleep.
    bool isPending() const { return pending_; }

private:
    friend class detail::WakeupAwaiter;

    detail::WakeupAwaiter* sleeper_ = nullptr;
    bool pending_ = false;
};

} // namespace tessary
