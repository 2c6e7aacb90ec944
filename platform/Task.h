// Task<T>: a lazy coroutine that produces a T. It does not start until it is awaited, and then it belongs to
// the awaiting job: it runs on that job's executor and shares its cancellation scope. A task that nobody
// awaits never runs. Move-only; destroying an unstarted or finished task frees its frame.
//
//     Task<int> answer() { co_return 42; }
//     Task<void> job() { int x = co_await answer(); ... }
//
// Errors travel as values (Result); an exception that escapes a task is rethrown in its awaiter and, if it
// escapes the whole job, logged as a bug (see Job.h).
#pragma once

#include "platform/Cancellation.h"
#include "platform/Executor.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace tessary {

namespace detail {

// What every coroutine of a job can reach: where it runs, how it is cancelled, and whether its frames still
// exist. Shared by the job's root frame, its handle or scope, and queued wake-ups, so it outlives the frames.
struct JobContext : std::enable_shared_from_this<JobContext> {
    Executor* executor = nullptr;
    std::shared_ptr<CancellationScope> scope;
    void* root = nullptr;              // the job's root frame; null once it has ended or been destroyed
    bool running = false;              // the job's code is on the stack
    bool destroyWhenSuspended = false; // destruction was asked for while it ran
};

// Every wake-up of a suspended job goes through here. It does nothing once the job's frames are gone (a
// wake-up queued before its owner destroyed it), and it completes a destruction asked for while the job was
// running.
void resumeJob(JobContext& context, std::coroutine_handle<> handle);

// Cancels the job's scope, so that its leaves stop their outside work, then destroys its frames; a running
// job is destroyed when it next suspends. Nothing of the job's own code runs afterwards.
void destroyJob(JobContext& context);

class PromiseBase {
public:
    JobContext* context = nullptr; // set by the awaiter (or the job) before the coroutine first runs
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept {
            auto next = self.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    void unhandled_exception() noexcept { exception = std::current_exception(); }
};

template <typename P>
concept JobPromise = std::derived_from<P, PromiseBase>;

template <typename T>
class TaskPromise : public PromiseBase {
public:
    std::optional<T> value;
    template <typename U>
    void return_value(U&& v) {
        value.emplace(std::forward<U>(v));
    }
};

template <>
class TaskPromise<void> : public PromiseBase {
public:
    void return_void() noexcept {}
};

} // namespace detail

template <typename T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::TaskPromise<T> {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (handle_) {
                handle_.destroy();
            }
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) {
            handle_.destroy();
        }
    }

    struct Awaiter {
        Handle handle;
        bool await_ready() const noexcept { return false; }
        template <detail::JobPromise P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            handle.promise().context = parent.promise().context;
            handle.promise().continuation = parent;
            return handle;
        }
        T await_resume() {
            auto& promise = handle.promise();
            if (promise.exception) {
                std::rethrow_exception(promise.exception);
            }
            if constexpr (!std::is_void_v<T>) {
                return std::move(*promise.value);
            }
        }
    };
    Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }

    // For the runtime: the frame, to start it as a job or a group member.
    Handle handle() const { return handle_; }

private:
    explicit Task(Handle handle) : handle_(handle) {}
    Handle handle_;
};

namespace detail {
// Awaiters that read the current job's context without suspending.
struct ContextReader {
    JobContext* context = nullptr;
    bool await_ready() const noexcept { return false; }
    template <JobPromise P>
    bool await_suspend(std::coroutine_handle<P> self) noexcept {
        context = self.promise().context;
        return false;
    }
};
struct IsCancelledAwaiter : ContextReader {
    bool await_resume() const noexcept { return context->scope->isCancelled(); }
};
struct CurrentExecutorAwaiter : ContextReader {
    Executor& await_resume() const noexcept { return *context->executor; }
};
struct CurrentScopeAwaiter : ContextReader {
    std::shared_ptr<CancellationScope> await_resume() const noexcept { return context->scope; }
};
} // namespace detail

// `co_await isCancelled()`: whether the current job has been cancelled.
inline detail::IsCancelledAwaiter isCancelled() {
    return {};
}
// `co_await currentExecutor()`: the executor the current job runs on (for clocks).
inline detail::CurrentExecutorAwaiter currentExecutor() {
    return {};
}
// `co_await currentScope()`: the current job's cancellation scope (for leaves that register a reaction).
inline detail::CurrentScopeAwaiter currentScope() {
    return {};
}

} // namespace tessary
