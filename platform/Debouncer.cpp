/*
 * Each submission ends the pending job before spawning a new sleep-then-send job, so only the
 * latest value goes out.
 */
#include "platform/Debouncer.h"

namespace tessary {

Debouncer::Debouncer(Executor& executor, Duration delay, SleepFunction sleep)
    : delay_(delay), sleep_(std::move(sleep)), pending_(executor) {}

void Debouncer::submit(int value, Send send) {
    submit(value, std::move(send), delay_);
}

void Debouncer::submit(int value, Send send, Duration delay) {
    pending_.cancel();
    pending_.spawn(run(delay, sleep_, std::move(send), value));
}

Task<void> Debouncer::run(Duration delay, SleepFunction sleep, Send send, int value) {
    const auto slept = co_await sleep(delay);
    // When the sleep reports it did not complete, the value is dropped unsent.
    if (!slept) {
        co_return;
    }
    co_await send(value);
}

} // namespace tessary
