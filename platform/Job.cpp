#include "platform/Job.h"

#include "platform/Log.h"

#include <cstdlib>
#include <utility>

namespace tessary {

namespace {

// The root coroutine of a job. It owns the job's task, reports an exception that escapes it and removes
// itself from the executor's bookkeeping when its frame goes away, whether it finished or was destroyed.
struct JobRoot {
    struct promise_type : detail::PromiseBase {
        std::shared_ptr<detail::JobContext> job;

        JobRoot get_return_object() {
            return JobRoot{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        ~promise_type() {
            if (job) {
                job->root = nullptr;
                job->executor->releaseJob(std::coroutine_handle<promise_type>::from_promise(*this).address());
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

void detail::resumeJob(JobContext& context, std::coroutine_handle<> handle) {
    if (context.root == nullptr) {
        return;
    }
    // The job may end, and drop its own reference to the context, while it runs.
    const auto keep = context.shared_from_this();
    const bool wasRunning = std::exchange(context.running, true);
    handle.resume();
    context.running = wasRunning;
    if (!context.running && context.destroyWhenSuspended && context.root != nullptr) {
        std::coroutine_handle<>::from_address(context.root).destroy();
    }
}

void detail::destroyJob(JobContext& context) {
    if (context.root == nullptr) {
        return;
    }
    // Leaves stop what runs outside the frames (timers, HTTP replies); their wake-ups then find the job gone.
    context.scope->cancel();
    if (context.running) {
        context.destroyWhenSuspended = true;
        return;
    }
    if (context.root != nullptr) {
        std::coroutine_handle<>::from_address(context.root).destroy();
    }
}

void JobHandle::cancel() const {
    if (context_ && context_->root != nullptr) {
        context_->scope->cancel();
    }
}

std::shared_ptr<detail::JobContext> detail::startJob(Executor& executor, Task<void> task) {
    auto context = std::make_shared<JobContext>();
    context->executor = &executor;
    context->scope = CancellationScope::create();

    auto root = runJob(std::move(task));
    auto& promise = root.handle.promise();
    promise.job = context;
    promise.context = context.get();
    context->root = root.handle.address();
    executor.adoptJob(context->root);

    executor.post([weak = std::weak_ptr<JobContext>(context), frame = context->root] {
        // Destroyed before its first turn (by its owner, or by the executor shutting down): nothing to start.
        if (auto alive = weak.lock()) {
            resumeJob(*alive, std::coroutine_handle<>::from_address(frame));
        }
    });
    return context;
}

JobHandle spawn(Executor& executor, Task<void> task) {
    return JobHandle(detail::startJob(executor, std::move(task)));
}

} // namespace tessary
