/*
 * Each submit bumps the shared generation, cancels the previous job and spawns one that sleeps and
 * then sends only if its ticket still equals the generation.
 */
#include "core/Debouncer.h"

#include "platform/Sleep.h"

namespace tessary {

Debouncer::Sleep Debouncer::runtimeSleep() {
    return [](Duration duration) -> Task<Result<void, Cancelled>> { co_return co_await sleepFor(duration); };
}

Debouncer::Debouncer(Executor& executor, Duration delay, Sleep sleep)
    : executor_(executor), delay_(delay), sleep_(std::move(sleep)), shared_(std::make_shared<Shared>()) {}

Debouncer::~Debouncer() {
    // The ticket check stops the job too, should its sleep not notice the cancellation.
    ++shared_->generation;
    pending_.cancel();
}

void Debouncer::submit(int value, Send send) {
    // Bumping first makes the older job's ticket stale even if its sleep completes anyway.
    const std::uint64_t ticket = ++shared_->generation;
    pending_.cancel();
    pending_ = spawn(executor_, run(shared_, ticket, delay_, sleep_, std::move(send), value));
}

Task<void> Debouncer::run(std::shared_ptr<const Shared> shared, std::uint64_t ticket, Duration delay,
                          Sleep sleep, Send send, int value) {
    const auto slept = co_await sleep(delay);
    // Submitting 1 then 2 within the delay leaves ticket 1 stale, so only 2 is sent.
    if (!slept || ticket != shared->generation) {
        co_return;
    }
    co_await send(value);
}

} // namespace tessary
