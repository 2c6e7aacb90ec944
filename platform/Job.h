// Jobs: the roots of asynchronous work. spawn() starts a task as a job on an executor's thread and returns a
// handle that can cancel it. The job owns a cancellation scope shared by every task it awaits, including the
// members of its groups. A job whose frames should go away together with an owner belongs in a JobScope.
//
// Threading: spawn() and the handle are used on the executor's thread. Lifetime: a job lives until its task
// ends; the executor destroys jobs that are still suspended when it is destroyed. The handle may outlive the
// job.
#pragma once

#include "platform/Task.h"

#include <memory>

namespace tessary {

class JobHandle {
public:
    JobHandle() = default;

    // Marks the job cancelled and wakes what it is waiting in; that leaf then ends with `Cancelled` and the
    // job runs on to its end. Work already handed to another thread runs on.
    void cancel() const;
    bool isCancelled() const { return context_ && context_->scope->isCancelled(); }
    // The job's task has returned (or thrown), or its frames were destroyed.
    bool isDone() const { return context_ && context_->root == nullptr; }
    bool isValid() const { return context_ != nullptr; }

private:
    friend JobHandle spawn(Executor& executor, Task<void> task);
    explicit JobHandle(std::shared_ptr<detail::JobContext> context) : context_(std::move(context)) {}
    std::shared_ptr<detail::JobContext> context_;
};

// Starts task as a job. It begins on the executor's thread at the executor's next turn, never inline, so the
// caller finishes what it is doing first and jobs spawned in order begin in that order.
JobHandle spawn(Executor& executor, Task<void> task);

namespace detail {
// spawn() for owners that keep the job's context themselves (JobScope).
std::shared_ptr<JobContext> startJob(Executor& executor, Task<void> task);
} // namespace detail

} // namespace tessary
