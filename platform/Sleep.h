// sleepFor: suspends the current job for a duration on the executor's monotonic clock. Never wakes early;
// wakes at once with `Cancelled` when the job is cancelled before or during the wait.
//
// SleepFunction is the same wait as an injectable value: objects that wait (the speaker client's retries, the
// debouncer) take one, so that a test can watch or refuse their waits; runtimeSleep() is the real one.
#pragma once

#include "platform/Result.h"
#include "platform/Task.h"

#include <functional>

namespace tessary {

namespace detail {
class SleepAwaiter {
public:
    explicit SleepAwaiter(Duration duration) : duration_(duration) {}
    SleepAwaiter(const SleepAwaiter&) = delete;
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;
    ~SleepAwaiter() {
        // Destroyed while still waiting (its job was torn down): the timer must not fire into a dead frame.
        if (executor_ != nullptr && !woken_) {
            executor_->cancelTimer(timer_);
        }
    }

    bool await_ready() const noexcept { return false; }

    template <JobPromise P>
    bool await_suspend(std::coroutine_handle<P> self) {
        JobContext& context = *self.promise().context;
        if (context.scope->isCancelled()) {
            cancelled_ = true;
            return false;
        }
        executor_ = context.executor;
        std::coroutine_handle<> waiter = self;
        timer_ = executor_->postAt(executor_->now() + duration_, [this, &context, waiter] {
            woken_ = true;
            resumeJob(context, waiter);
        });
        registration_ = context.scope->onCancel([this, job = context.shared_from_this(), waiter] {
            executor_->cancelTimer(timer_);
            woken_ = true;
            cancelled_ = true;
            // Wake through the executor, not inside whoever called cancel(). By then the job may have been
            // destroyed; resumeJob sees that.
            executor_->post([job, waiter] { resumeJob(*job, waiter); });
        });
        return true;
    }

    Result<void, Cancelled> await_resume() {
        registration_.reset();
        if (cancelled_) {
            return Failure{Cancelled{}};
        }
        return {};
    }

private:
    Duration duration_;
    Executor* executor_ = nullptr;
    Executor::TimerId timer_ = 0;
    CancellationScope::Registration registration_;
    bool woken_ = false;
    bool cancelled_ = false;
};
} // namespace detail

inline detail::SleepAwaiter sleepFor(Duration duration) {
    return detail::SleepAwaiter(duration);
}

using SleepFunction = std::function<Task<Result<void, Cancelled>>(Duration)>;

// sleepFor as a SleepFunction: virtual time under ManualExecutor.
SleepFunction runtimeSleep();

} // namespace tessary
