// Jobs: the roots of asynchronous work. spawn() starts a task as a job on an executor's thread and returns a
// handle that can cancel it. The job owns a cancellation scope shared by every task it awaits, including the
// members of its groups.
//
// Threading: spawn() and the handle are used on the executor's thread. Lifetime: a job lives until its task
// ends; the executor destroys jobs that are still suspended when it is destroyed. The handle may outlive the
// job.
#pragma once

#include "platform/Task.h"

#include <memory>

namespace tessary {

namespace detail {
struct JobState {
    JobContext context;
    bool started = false;
    bool done = false;
};
} // namespace detail

class JobHandle {
public:
    JobHandle() = default;

    // Marks the job cancelled and wakes what it is waiting in; that leaf then ends with `Cancelled`. Work
    // already handed to another thread runs on.
    void cancel() const;
    bool isCancelled() const { return state_ && state_->context.scope->isCancelled(); }
    // The job's task has returned (or thrown).
    bool isDone() const { return state_ && state_->done; }
    bool isValid() const { return state_ != nullptr; }

private:
    friend JobHandle spawn(Executor& executor, Task<void> task);
    explicit JobHandle(std::shared_ptr<detail::JobState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::JobState> state_;
};

// Starts task as a job. It begins on the executor's thread at the executor's next turn, never inline, so the
// caller finishes what it is doing first and jobs spawned in order begin in that order.
JobHandle spawn(Executor& executor, Task<void> task);

} // namespace tessary
