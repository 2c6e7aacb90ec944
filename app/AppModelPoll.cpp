// The poll loop: a tick every few seconds refreshes the topology when due, polls the active target and folds
// the outcome into the health record, rediscovering when polls keep failing or no target exists.
#include "app/AppModel.h"

#include "platform/Log.h"
#include "platform/Sleep.h"

namespace tessary {

namespace {
// Time since an instant; absent stands for the distant past.
Duration since(Instant now, std::optional<Instant> then) {
    return then ? now - *then : Duration::max();
}
} // namespace

// The loop sleeps first: start-up has just polled.
Task<void> AppModel::runPollLoop(Generation::Ticket generation) {
    for (;;) {
        const bool current = co_await stillCurrent(generation);
        if (!current) {
            co_return;
        }
        const auto slept = co_await sleepFor(PollSchedule::interval(executor_.now(), burstUntil_));
        if (!slept) {
            co_return;
        }
        const bool awake = co_await stillCurrent(generation);
        if (!awake) {
            co_return;
        }
        co_await pollTick(generation);
    }
}

Task<void> AppModel::pollTick(Generation::Ticket generation) {
    if (targets_.empty()) {
        if (health_.connectionLost()) {
            health_ = PollHealth();
            publish();
        }
        if (since(executor_.now(), lastRediscoveryAt_) < rediscoveryDelay(int(emptyRediscoveries_))) {
            co_return;
        }
        co_await rediscover(generation);
        const bool current = co_await stillCurrent(generation);
        if (current) {
            emptyRediscoveries_ = targets_.empty() ? emptyRediscoveries_ + 1 : 0;
            publish();
        }
        co_return;
    }
    if (!health_.isRetryDue(executor_.now(), lastRediscoveryAt_)) {
        co_return;
    }
    if (since(executor_.now(), lastTopologyAt_) >= PollSchedule::topologyEvery && !devices_.empty()) {
        const bool changed = co_await refreshTopology(WhenNoTopology::keepTargets, generation);
        const bool refreshed = co_await stillCurrent(generation);
        if (!refreshed) {
            co_return;
        }
        if (const auto active = activeTarget(); changed && active) {
            co_await refreshFavorites(*active, generation);
            (void)co_await pollOnce(*active, generation);
            const bool loaded = co_await stillCurrent(generation);
            if (!loaded) {
                co_return;
            }
        }
    }
    const auto active = activeTarget();
    if (!active) {
        health_ = PollHealth();
        publish();
        co_return;
    }
    const auto outcome = co_await pollOnce(*active, generation);
    const bool current = co_await stillCurrent(generation);
    if (!current) {
        co_return;
    }
    switch (outcome) {
    case PollOutcome::success:
        health_.recordSuccess();
        publish();
        break;
    case PollOutcome::failure: {
        const bool rediscoveryDue = health_.recordFailure();
        if (!rediscoveryDue) {
            publish();
            break;
        }
        co_await rediscover(generation);
        const bool rediscovered = co_await stillCurrent(generation);
        if (rediscovered) {
            publish();
        }
        break;
    }
    case PollOutcome::cancelled:
        break;
    }
}

// The requests are the shared poll's; what belongs to the controller is whether its answers still apply.
Task<PollOutcome> AppModel::pollOnce(Target target, Generation::Ticket generation) {
    const auto epoch = stateEpoch_.current();
    auto result = co_await pollTargetState(client_, target, [this] { return settings_; });
    if (result.outcome == PollOutcome::failure) {
        Log::model().error("poll failed: %{public}s", result.error->description());
        co_return PollOutcome::failure;
    }
    if (result.outcome == PollOutcome::cancelled) {
        co_return PollOutcome::cancelled;
    }
    const bool current = co_await stillCurrent(generation);
    if (!current || !epoch.isCurrent() || pendingScrollVolume_ || activeTargetID_ != target.id) {
        co_return PollOutcome::success;
    }
    const PolledState& state = *result.state;
    transport_ = state.transport;
    volume_ = state.volume;
    if (state.muted) {
        muted_ = *state.muted;
    }
    playback_ = state.playback();
    nowPlaying_ = state.nowPlaying();
    co_return PollOutcome::success;
}

} // namespace tessary
