// Recovery: rediscovery after failed polls or while no target exists, and the reaction to network changes.
#include "app/AppModel.h"

#include "platform/Log.h"

namespace tessary {

namespace {
void logRediscovery(RediscoveryOutcome outcome, std::size_t devices) {
    Log::model().notice("rediscovery %{public}s, %{public}ld device(s)",
                        outcome == RediscoveryOutcome::succeeded ? "succeeded" : "failed", qint64(devices));
}
} // namespace

// Only a rediscovery that began with targets counts against the connection: without any, nothing was lost.
Task<void> AppModel::rediscover(Generation::Ticket generation) {
    times_.lastRediscoveryAt = executor_.now();
    Log::model().notice("rediscovering speakers");
    const bool hadTargets = !state_.targets.empty();
    auto found = co_await parts_.discover();
    const bool current = co_await stillCurrent(generation);
    if (!current) {
        co_return;
    }
    const auto failed = [&] {
        if (hadTargets) {
            state_.health.recordRediscovery(RediscoveryOutcome::failed);
        }
        logRediscovery(RediscoveryOutcome::failed, found.size());
    };
    if (found.empty()) {
        failed();
        co_return;
    }
    devices_ = found;
    const bool changed = co_await refreshTopology(WhenNoTopology::rebuild, generation);
    const bool refreshed = co_await stillCurrent(generation);
    if (!refreshed) {
        co_return;
    }
    retryEvents();
    // The active target, freshly loaded when it changed; else the first target as a probe, which answers
    // for the household without becoming active.
    const auto active = activeTarget();
    if (!active && state_.targets.empty()) {
        failed();
        co_return;
    }
    PollOutcome outcome = PollOutcome::cancelled;
    if (active && changed) {
        outcome = co_await loadTarget(*active, generation);
    } else {
        outcome = co_await pollOnce(active.value_or(state_.targets.front()), generation);
    }
    const bool polled = co_await stillCurrent(generation);
    if (!polled || outcome == PollOutcome::cancelled) {
        co_return;
    }
    if (outcome == PollOutcome::success) {
        state_.health.recordRediscovery(RediscoveryOutcome::succeeded);
        logRediscovery(RediscoveryOutcome::succeeded, found.size());
    } else {
        failed();
    }
}

void AppModel::networkChanged() {
    // The local address the speakers call back may be another now, whether or not polls still succeed.
    retryEvents();
    if (!state_.targets.empty() && !state_.health.connectionLost()) {
        return;
    }
    Log::model().notice("network changed; retrying discovery");
    times_.emptyRediscoveries = 0;
    times_.lastRediscoveryAt.reset();
    state_.health.resetBackOff();
}

} // namespace tessary
