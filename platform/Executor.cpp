/*
 * Implements the anchor, which forwards work from other threads to the executor under its mutex
 * and drops it once shutdown() has cleared the pointer. It also keeps the set of job root frames
 * that shutdown() destroys.
 */
#include "platform/Executor.h"

#include <coroutine>
#include <vector>

namespace tessary {

bool detail::ExecutorAnchor::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (executor_ == nullptr) {
        return false;
    }
    executor_->post(std::move(fn));
    return true;
}

void detail::ExecutorAnchor::beginExternalWork() {
    std::lock_guard lock(mutex_);
    if (executor_ != nullptr) {
        executor_->beginExternalWork();
    }
}

void detail::ExecutorAnchor::finishExternalWork(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (executor_ != nullptr) {
        executor_->finishExternalWork(std::move(fn));
    }
}

Executor::Executor()
    : anchor_(std::make_shared<detail::ExecutorAnchor>()),
#ifdef NDEBUG
      policy_(UnexpectedExceptionPolicy::log)
#else
      policy_(UnexpectedExceptionPolicy::logAndAbort)
#endif
{
    anchor_->executor_ = this;
}

Executor::~Executor() = default;

void Executor::adoptJob(void* frame) {
    jobs_.insert(frame);
}

void Executor::releaseJob(void* frame) {
    // While shutdown() destroys frames, each destroyed root calls back here; jobs_ has already
    // been cleared by then, so nothing is erased.
    if (!shuttingDown_) {
        jobs_.erase(frame);
    }
}

void Executor::shutdown() {
    {
        // Cleared under the anchor's mutex first, so a post from another thread either completes
        // before this point or finds the pointer null and is dropped.
        std::lock_guard lock(anchor_->mutex_);
        anchor_->executor_ = nullptr;
    }
    shuttingDown_ = true;
    // Destroying a job's root frame destroys every task it awaits; their awaiters cancel their timers and
    // drop their cancellation registrations on the way.
    std::vector<void*> frames(jobs_.begin(), jobs_.end());
    jobs_.clear();
    for (void* frame : frames) {
        std::coroutine_handle<>::from_address(frame).destroy();
    }
}

} // namespace tessary
