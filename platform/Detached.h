// runDetached: runs a blocking function on a thread of its own and suspends the current job until it returns.
// The job resumes on its executor's thread with the function's result. Cancelling the job does not stop the
// function (nothing can interrupt a blocking system call cleanly); the job still resumes with its result. A
// job destroyed meanwhile (its JobScope went) is not resumed; the function runs to its end and its result is
// dropped.
#pragma once

#include "platform/Task.h"

#include <mutex>
#include <thread>
#include <type_traits>

namespace tessary {

namespace detail {

template <typename R>
struct DetachedState {
    std::mutex mutex;
    std::optional<R> result;
    std::exception_ptr exception;
};

template <typename F>
class DetachedAwaiter {
public:
    using R = std::invoke_result_t<F&>;
    static_assert(!std::is_void_v<R>, "runDetached needs a function that returns its result");

    explicit DetachedAwaiter(F fn) : fn_(std::move(fn)), state_(std::make_shared<DetachedState<R>>()) {}

    bool await_ready() const noexcept { return false; }

    template <JobPromise P>
    void await_suspend(std::coroutine_handle<P> self) {
        auto anchor = self.promise().context->executor->anchor();
        anchor->beginExternalWork();
        std::coroutine_handle<> waiter = self;
        std::weak_ptr<JobContext> job = self.promise().context->weak_from_this();
        // The thread holds only shared state and the anchor: if the executor or the job (and with it this
        // frame) goes away first, the result is dropped instead of written into freed memory.
        std::thread([fn = std::move(fn_), state = state_, anchor, job, waiter]() mutable {
            try {
                R value = fn();
                std::lock_guard lock(state->mutex);
                state->result.emplace(std::move(value));
            } catch (...) {
                std::lock_guard lock(state->mutex);
                state->exception = std::current_exception();
            }
            anchor->finishExternalWork([job, waiter] {
                if (auto alive = job.lock()) {
                    resumeJob(*alive, waiter);
                }
            });
        }).detach();
    }

    R await_resume() {
        std::lock_guard lock(state_->mutex);
        if (state_->exception) {
            std::rethrow_exception(state_->exception);
        }
        return std::move(*state_->result);
    }

private:
    F fn_;
    std::shared_ptr<DetachedState<R>> state_;
};

} // namespace detail

template <typename F>
detail::DetachedAwaiter<std::decay_t<F>> runDetached(F&& fn) {
    return detail::DetachedAwaiter<std::decay_t<F>>(std::forward<F>(fn));
}

} // namespace tessary
