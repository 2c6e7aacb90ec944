// Executor: the main thread seen as an interface. Every coroutine of the program resumes through one, and
// every reading of "now" and every timed wake-up goes through it, so the same code runs on the Qt event loop
// (QtExecutor) and in virtual time under test (ManualExecutor).
//
// Threading: post() may be called from any thread; everything else only on the executor's own thread.
// Lifetime: owned by whoever runs the loop (the application, a test). Jobs still suspended when the executor
// is destroyed are destroyed with it.
#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>

namespace tessary {

class Executor;

namespace detail {
// Lets work on other threads reach the executor without knowing whether it still exists: once the executor is
// gone, what they post is dropped.
class ExecutorAnchor {
public:
    // Returns false when the executor is gone.
    bool post(std::function<void()> fn);
    // Brackets background work the executor should wait for when it runs until idle (virtual time).
    void beginExternalWork();
    void finishExternalWork(std::function<void()> fn);

private:
    friend class tessary::Executor;
    std::mutex mutex_;
    Executor* executor_ = nullptr;
};
} // namespace detail

enum class UnexpectedExceptionPolicy {
    logAndAbort, // a job that throws is a bug; stop at once so it is seen (debug builds)
    log,         // keep running (release builds, and tests that check the log line)
};

class Executor {
public:
    using TimerId = std::uint64_t;

    Executor();
    virtual ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Runs fn on the executor's thread, after the callbacks already queued. Thread-safe.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn on the executor's thread once the monotonic clock reaches deadline. Never earlier.
    virtual TimerId postAt(Instant deadline, std::function<void()> fn) = 0;
    // Drops a timer that has not fired yet; unknown or fired ids are ignored.
    virtual void cancelTimer(TimerId id) = 0;

    virtual Instant now() const = 0;
    virtual WallTime wallNow() const = 0;

    std::shared_ptr<detail::ExecutorAnchor> anchor() const { return anchor_; }

    // Background work in flight: a virtual-time executor waits for it before it moves its clock. The
    // finishing post and the end of the work are one step, so no observer sees neither.
    virtual void beginExternalWork() {}
    virtual void finishExternalWork(std::function<void()> fn) { post(std::move(fn)); }

    UnexpectedExceptionPolicy unexpectedExceptionPolicy() const { return policy_; }
    void setUnexpectedExceptionPolicy(UnexpectedExceptionPolicy policy) { policy_ = policy; }

    // Bookkeeping of running jobs (their root coroutine frames), so that the executor can destroy those still
    // suspended when it goes away.
    void adoptJob(void* frame);
    void releaseJob(void* frame);
    std::size_t runningJobs() const { return jobs_.size(); }

protected:
    // Each concrete executor calls this first in its destructor: no late post from another thread may reach a
    // half-destroyed object, and suspended jobs are destroyed while the timers they refer to still exist.
    void shutdown();

private:
    std::shared_ptr<detail::ExecutorAnchor> anchor_;
    std::unordered_set<void*> jobs_;
    UnexpectedExceptionPolicy policy_;
    bool shuttingDown_ = false;
};

} // namespace tessary
