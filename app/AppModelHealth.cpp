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
    lastRediscoveryAt_ = executor_.now();
    Log::model().notice("rediscovering speakers");
    const bool hadTargets = !targets_.empty();
    auto found = co_await discover_();
    const bool current = co_await stillCurrent(generation);
    if (!current) {
        co_return;
    }
    const auto failed = [&] {
        if (hadTargets) {
            health_.recordRediscovery(RediscoveryOutcome::failed);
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
    // The active target, freshly loaded when it changed; else the first target as a probe, which answers
    // for the household without becoming active.
    std::optional<Target> probe = activeTarget();
    if (probe && changed) {
        co_await refreshFavorites(*probe, generation);
    } else if (!probe && !targets_.empty()) {
        probe = targets_.front();
    }
    if (!probe) {
        failed();
        co_return;
    }
    const auto outcome = co_await pollOnce(*probe, generation);
    const bool polled = co_await stillCurrent(generation);
    if (!polled || outcome == PollOutcome::cancelled) {
        co_return;
    }
    if (outcome == PollOutcome::success) {
        health_.recordRediscovery(RediscoveryOutcome::succeeded);
        logRediscovery(RediscoveryOutcome::succeeded, found.size());
    } else {
        failed();
    }
}

void AppModel::networkChanged() {
    if (!targets_.empty() && !health_.connectionLost()) {
        return;
    }
    Log::model().notice("network changed; retrying discovery");
    emptyRediscoveries_ = 0;
    lastRediscoveryAt_.reset();
    health_.resetBackOff();
}

} // namespace tessary
