// Debouncer: passes on only the last of a quick series of values, once no new value has come for `delay`.
// The controller's scroll debouncer (150 ms) keeps a scroll gesture from sending a volume request per step.
//
// Each submission starts a job on the executor that sleeps, then sends its value unless a newer submission
// has come meanwhile; a newer submission also cancels the older job. Both checks are kept: the ticket makes a
// late-finishing sleep harmless even when the injected sleep ignores cancellation.
//
// Threading: main thread only; its jobs run there too, which serialises them. Ownership: the controller owns
// it; not copyable. Destroying it cancels the pending job, including a send in flight.
#pragma once

#include "platform/Cancellation.h"
#include "platform/Executor.h"
#include "platform/Job.h"
#include "platform/Result.h"
#include "platform/Task.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tessary {

class Debouncer {
public:
    // Waits a duration; fails with Cancelled when the job is cancelled.
    using Sleep = std::function<Task<Result<void, Cancelled>>(Duration)>;
    using Send = std::function<Task<void>(int)>;

    // The cancellable sleep of the runtime, on the executor's monotonic clock.
    static Sleep runtimeSleep();

    Debouncer(Executor& executor, Duration delay, Sleep sleep = runtimeSleep());
    ~Debouncer();
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    // Returns at once; `send(value)` runs `delay` later unless another value is submitted before then.
    void submit(int value, Send send);

    Duration delay() const { return delay_; }

private:
    // Shared with the jobs, so that a job never reaches into a destroyed debouncer.
    struct Shared {
        std::uint64_t generation = 0;
    };

    static Task<void> run(std::shared_ptr<const Shared> shared, std::uint64_t ticket, Duration delay,
                          Sleep sleep, Send send, int value);

    Executor& executor_;
    Duration delay_;
    Sleep sleep_;
    std::shared_ptr<Shared> shared_;
    JobHandle pending_;
};

} // namespace tessary
