#include "platform/Wakeup.h"

namespace tessary {

void Wakeup::wake() {
    // A sleep already ending (its job not yet resumed) takes this wake too.
    if (sleeper_ != nullptr) {
        sleeper_->end(Ended::woken);
        return;
    }
    pending_ = true;
}

namespace detail {

WakeupAwaiter::~WakeupAwaiter() {
    // Destroyed while still waiting (its job was torn down): neither the timer nor a wake may reach it.
    if (waiting_) {
        executor_->cancelTimer(timer_);
    }
    if (wakeup_.sleeper_ == this) {
        wakeup_.sleeper_ = nullptr;
    }
}

bool WakeupAwaiter::takePendingWake() {
    return std::exchange(wakeup_.pending_, false);
}

void WakeupAwaiter::suspend(JobContext& context, std::coroutine_handle<> waiter) {
    executor_ = context.executor;
    job_ = context.shared_from_this();
    waiter_ = waiter;
    waiting_ = true;
    wakeup_.sleeper_ = this;
    timer_ = executor_->postAt(executor_->now() + duration_, [this] {
        // The timer is this wait's own: it resumes in place, as sleepFor's does.
        waiting_ = false;
        resumeJob(*job_, waiter_);
    });
    registration_ = context.scope->onCancel([this] {
        cancelled_ = true;
        end(Ended::timeUp);
    });
}

void WakeupAwaiter::end(Ended how) {
    if (!waiting_) {
        return;
    }
    waiting_ = false;
    executor_->cancelTimer(timer_);
    ended_ = how;
    // By the time this runs the job may have been destroyed; resumeJob sees that, and the shared context
    // outlives the frame that held this awaiter.
    executor_->post([job = job_, waiter = waiter_] { resumeJob(*job, waiter); });
}

Result<WakeupAwaiter::Ended, Cancelled> WakeupAwaiter::await_resume() {
    registration_.reset();
    if (wakeup_.sleeper_ == this) {
        wakeup_.sleeper_ = nullptr;
    }
    if (cancelled_) {
        return Failure{Cancelled{}};
    }
    return ended_;
}

} // namespace detail
} // namespace tessary
