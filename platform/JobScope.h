// JobScope: one owner for a group of jobs, so that they cannot outlive the object they work for. The owner
// spawns its jobs into the scope; when the scope is destroyed, or on cancel(), every job it still holds ends.
//
// A cancelled job is destroyed at once; it is not asked to finish. cancel() first cancels each job's
// cancellation scope, so that its leaves stop their outside work (a sleep's timer, an HTTP reply), then
// destroys the job's frames. None of the job's own code runs after that: only the destructors of its locals,
// inside cancel(). Hence a job in a scope may use its owner directly, without a weak reference, as long as
// the owner declares the scope after everything the jobs use (members are destroyed in reverse order).
// Wake-ups already on their way to a destroyed job (a sleep's, a completion's, the end of detached work) find
// it gone and do nothing; a detached function runs to its end and its result is dropped.
//
// The one exception is a job that cancels the scope holding it: its code is on the stack, so it runs on
// until it next suspends or ends (every await fails with `Cancelled` at once meanwhile) and is destroyed
// there.
//
// Threading: main thread only. Lifetime: owned by the object whose jobs it holds; not copyable. The executor
// must outlive it.
#pragma once

#include "platform/Job.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace tessary {

class JobScope {
public:
    explicit JobScope(Executor& executor) : executor_(executor) {}
    ~JobScope() { cancel(); }
    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;

    // Starts task as a job held by this scope; like spawn(), it begins at the executor's next turn.
    void spawn(Task<void> task);
    // Ends every job the scope holds, as described above. The scope can take new jobs afterwards.
    void cancel();

    // Jobs that have neither ended nor been destroyed.
    std::size_t count() const;
    bool empty() const { return count() == 0; }

private:
    Executor& executor_;
    std::vector<std::shared_ptr<detail::JobContext>> jobs_;
};

} // namespace tessary
