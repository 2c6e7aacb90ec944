// awaitCompletion: bridges a callback-style operation (a Qt network reply, say) into a coroutine. The start
// function receives a Resolver; the operation calls it once with its result, from any thread. The waiting job
// resumes through its executor, never inside the caller of the resolver. Later calls are ignored, so a
// cancellation reaction and a late "finished" signal can both resolve without care.
//
//     auto result = co_await awaitCompletion<Result<Reply, TransportError>>([&](Resolver<...> resolve) {
//         connect(reply, &QNetworkReply::finished, [resolve, reply] { resolve(read(reply)); });
//     });
#pragma once

#include "platform/Task.h"

#include <mutex>

namespace tessary {

namespace detail {
template <typename T>
struct CompletionState {
    std::mutex mutex;
    std::optional<T> value;
    bool abandoned = false;
    std::coroutine_handle<> waiter;
    std::weak_ptr<JobContext> job;
    std::shared_ptr<ExecutorAnchor> anchor;
};
} // namespace detail

template <typename T>
class Resolver {
public:
    explicit Resolver(std::shared_ptr<detail::CompletionState<T>> state) : state_(std::move(state)) {}

    void operator()(T value) const {
        std::lock_guard lock(state_->mutex);
        if (state_->value.has_value() || state_->abandoned) {
            return;
        }
        state_->value.emplace(std::move(value));
        state_->anchor->post([state = state_] {
            std::coroutine_handle<> waiter;
            std::shared_ptr<detail::JobContext> job;
            {
                std::lock_guard inner(state->mutex);
                if (state->abandoned) {
                    return;
                }
                waiter = state->waiter;
                job = state->job.lock();
            }
            if (job) {
                detail::resumeJob(*job, waiter);
            }
        });
    }

    bool isResolved() const {
        std::lock_guard lock(state_->mutex);
        return state_->value.has_value();
    }

private:
    std::shared_ptr<detail::CompletionState<T>> state_;
};

namespace detail {
template <typename T, typename Start>
class CompletionAwaiter {
public:
    explicit CompletionAwaiter(Start start)
        : start_(std::move(start)), state_(std::make_shared<CompletionState<T>>()) {}
    CompletionAwaiter(const CompletionAwaiter&) = delete;
    CompletionAwaiter& operator=(const CompletionAwaiter&) = delete;
    ~CompletionAwaiter() {
        std::lock_guard lock(state_->mutex);
        state_->abandoned = true;
    }

    bool await_ready() const noexcept { return false; }

    template <JobPromise P>
    void await_suspend(std::coroutine_handle<P> self) {
        state_->waiter = self;
        state_->job = self.promise().context->weak_from_this();
        state_->anchor = self.promise().context->executor->anchor();
        start_(Resolver<T>(state_));
    }

    T await_resume() {
        std::lock_guard lock(state_->mutex);
        return std::move(*state_->value);
    }

private:
    Start start_;
    std::shared_ptr<CompletionState<T>> state_;
};
} // namespace detail

template <typename T, typename Start>
detail::CompletionAwaiter<T, std::decay_t<Start>> awaitCompletion(Start&& start) {
    return detail::CompletionAwaiter<T, std::decay_t<Start>>(std::forward<Start>(start));
}

} // namespace tessary
