/*
 * Drives callbacks by hand on a virtual clock. post() and finishExternalWork() append to a
 * mutex-guarded ready queue and wake any waiter. postAt() files each timer in a map ordered by
 * deadline then id, plus an id-to-deadline map that lets cancelTimer() rebuild the key. runReady()
 * drains the queue, runNextTimerUntil() fires the earliest timer within a limit and lifts now_ to
 * its deadline, and runUntilIdle() and advance() alternate the two. wallNow() is wallStart_ plus
 * the virtual time elapsed, so the wall clock moves with now_.
 */
#include "platform/ManualExecutor.h"

namespace tessary {

ManualExecutor::ManualExecutor(WallTime wallStart)
    : start_(Instant(std::chrono::hours(1000))), now_(start_), wallStart_(wallStart) {}

ManualExecutor::~ManualExecutor() {
    // The queued callbacks and timers are dropped below without ever running.
    shutdown();
    std::lock_guard lock(mutex_);
    ready_.clear();
    timers_.clear();
    deadlines_.clear();
}

void ManualExecutor::post(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(fn));
    }
    wake_.notify_all();
}

void ManualExecutor::beginExternalWork() {
    std::lock_guard lock(mutex_);
    ++externalWork_;
}

void ManualExecutor::finishExternalWork(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(fn));
        --externalWork_;
    }
    wake_.notify_all();
}

Executor::TimerId ManualExecutor::postAt(Instant deadline, std::function<void()> fn) {
    const TimerId id = nextTimer_++;
    // Ids only grow, so two timers with the same deadline fire in the order they were posted.
    timers_.emplace(TimerKey{deadline, id}, std::move(fn));
    deadlines_.emplace(id, deadline);
    return id;
}

void ManualExecutor::cancelTimer(TimerId id) {
    auto it = deadlines_.find(id);
    if (it == deadlines_.end()) {
        return;
    }
    // An id that already fired or was cancelled has no entry in deadlines_ and is ignored above.
    timers_.erase(TimerKey{it->second, id});
    deadlines_.erase(it);
}

void ManualExecutor::setWallClock(WallTime now) {
    // Chosen so that wallNow() returns `now` at once: with 10 s of virtual time elapsed,
    // wallStart_ becomes now minus 10 s, and a later advance(5s) reads now plus 5 s.
    wallStart_ = now - std::chrono::duration<double>(now_ - start_);
}

WallTime ManualExecutor::wallNow() const {
    return wallStart_ + std::chrono::duration<double>(now_ - start_);
}

std::optional<std::function<void()>> ManualExecutor::takeReady() {
    // The lock covers only one pop, so a running callback may post() without deadlocking.
    std::lock_guard lock(mutex_);
    if (ready_.empty()) {
        return std::nullopt;
    }
    auto fn = std::move(ready_.front());
    ready_.pop_front();
    return fn;
}

std::size_t ManualExecutor::runReady() {
    std::size_t count = 0;
    while (auto fn = takeReady()) {
        (*fn)();
        ++count;
    }
    return count;
}

bool ManualExecutor::runNextTimerUntil(Instant limit) {
    if (timers_.empty()) {
        return false;
    }
    auto first = timers_.begin();
    if (first->first.deadline > limit) {
        return false;
    }
    // A deadline already in the past runs the timer without moving the clock backwards.
    now_ = std::max(now_, first->first.deadline);
    // The entry leaves both maps before the call, so the callback may post or cancel timers
    // freely.
    auto fn = std::move(first->second);
    deadlines_.erase(first->first.id);
    timers_.erase(first);
    fn();
    return true;
}

Duration ManualExecutor::runUntilIdle(Duration limit) {
    const Instant begin = now_;
    const Instant end = now_ + limit;
    for (;;) {
        runReady();
        {
            // Background work is real time: wait for it to post back before virtual time moves on.
            std::unique_lock lock(mutex_);
            if (ready_.empty() && externalWork_ > 0) {
                // The predicate also wakes on the last finishExternalWork(); continue runs what it
                // posted.
                wake_.wait(lock, [this] { return !ready_.empty() || externalWork_ == 0; });
                continue;
            }
            if (!ready_.empty()) {
                continue;
            }
        }
        // The clock stops at the last timer that fired, not at end: timers at +2 s and +30 h with
        // the default 24 h give a result of 2 s, with one timer left.
        if (!runNextTimerUntil(end)) {
            break;
        }
    }
    return now_ - begin;
}

void ManualExecutor::advance(Duration d) {
    const Instant end = now_ + d;
    runReady();
    while (runNextTimerUntil(end)) {
        runReady();
    }
    // advance(5s) with one timer at +3 s runs it at +3 s, then sets the clock to +5 s.
    now_ = std::max(now_, end);
    runReady();
}

} // namespace tessary
