// Debouncer: passes on only the last of a quick series of values, once no new value has come for `delay`.
// The controller's scroll debouncer (150 ms) keeps a scroll gesture from sending a volume request per step.
//
// Each submission ends the pending job (still sleeping, or already sending) and starts one that sleeps, then
// sends. Ending a job destroys it (JobScope), so an older value never goes out late, whatever the injected
// sleep does on cancellation.
//
// Threading: main thread only; its jobs run there too, which serialises them. Ownership: the controller owns
// it; not copyable. Destroying it ends the pending job, including a send in flight.
#pragma once

#include "platform/Clock.h"
#include "platform/JobScope.h"
#include "platform/Sleep.h"
#include "platform/Task.h"

#include <functional>

namespace tessary {

class Debouncer {
public:
    using Send = std::function<Task<void>(int)>;

    Debouncer(Executor& executor, Duration delay, SleepFunction sleep = runtimeSleep());
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    // Returns at once; `send(value)` runs `delay` later unless another value is submitted before then.
    void submit(int value, Send send);
    // The same with this submission's own delay, for a caller that also bounds how long a series may wait.
    void submit(int value, Send send, Duration delay);

    Duration delay() const { return delay_; }

private:
    static Task<void> run(Duration delay, SleepFunction sleep, Send send, int value);

    Duration delay_;
    SleepFunction sleep_;
    JobScope pending_;
};

} // namespace tessary
