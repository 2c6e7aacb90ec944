#include "platform/Job.h"

#include "platform/Log.h"

#include <cstdlib>
#include <typeinfo>

namespace tessary {

namespace {

// The root coroutine of a job. It owns the job's task, reports an exception that escapes it and removes
// itself from the executor's bookkeeping when its frame goes away, whether it finished or the executor
// destroyed it.
struct JobRoot {
    struct promise_type : detail::PromiseBase {
        std::shared_ptr<detail::JobState> state;

        JobRoot get_return_object() {
            return JobRoot{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        ~promise_type() {
            if (state) {
                state->done = true;
                state->context.executor->releaseJob(
                    std::coroutine_handle<promise_type>::from_promise(*this).address());
            }
        }
    };
    std::coroutine_handle<promise_type> handle;
};

void reportUnexpected(Executor& executor, const char* what) {
    Log::app().error("job ended with an unexpected exception: %{public}s", what);
    if (executor.unexpectedExceptionPolicy() == UnexpectedExceptionPolicy::logAndAbort) {
        std::abort();
    }
}

JobRoot runJob(Task<void> task) {
    // The context pointer is set on this promise before the first resume; tasks awaited below inherit it.
    Executor& executor = co_await currentExecutor();
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        reportUnexpected(executor, error.what());
    } catch (...) {
        reportUnexpected(executor, "(not a std::exception)");
    }
}

} // namespace

void JobHandle::cancel() const {
    if (state_ && !state_->done) {
        state_->context.scope->cancel();
    }
}

JobHandle spawn(Executor& executor, Task<void> task) {
    auto state = std::make_shared<detail::JobState>();
    state->context.executor = &executor;
    state->context.scope = CancellationScope::create();

    auto root = runJob(std::move(task));
    auto& promise = root.handle.promise();
    promise.state = state;
    promise.context = &state->context;
    executor.adoptJob(root.handle.address());

    std::weak_ptr<detail::JobState> weak = state;
    void* frame = root.handle.address();
    executor.post([weak, frame] {
        // The executor may have destroyed the frame (it was shutting down) before this turn came.
        if (auto alive = weak.lock(); alive && !alive->started && !alive->done) {
            alive->started = true;
            std::coroutine_handle<>::from_address(frame).resume();
        }
    });
    return JobHandle(std::move(state));
}

} // namespace tessary
