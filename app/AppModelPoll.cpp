// The poll loop: a tick every few seconds carries out what decideTick chose (wait, rediscover, read the
// topology, poll the active target) and folds the poll's outcome into the health record, rediscovering when
// polls keep failing.
#include "app/AppModel.h"

#include "platform/Log.h"
#include "platform/Sleep.h"

namespace tessary {

// The loop sleeps first: start-up has just polled.
Task<void> AppModel::runPollLoop(Generation::Ticket generation) {
    for (;;) {
        const bool current = co_await stillCurrent(generation);
        if (!current) {
            co_return;
        }
        // An event ends the sleep early; without events it is the schedule's interval to the millisecond.
        const auto slept =
            co_await pollWakeup_.sleepFor(PollSchedule::interval(executor_.now(), times_.burstUntil));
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
    // Without targets there is no connection to have lost.
    if (state_.targets.empty() && state_.health.connectionLost()) {
        state_.health = PollHealth();
        publish();
    }
    const TickFacts facts{.hasTargets = !state_.targets.empty(),
                          .hasDevices = !devices_.empty(),
                          .health = state_.health,
                          .times = times_};
    switch (bringTopologyForward(decideTick(facts, executor_.now()))) {
    case TickStep::wait:
        co_return;
    case TickStep::rediscover: {
        co_await rediscover(generation);
        const bool current = co_await stillCurrent(generation);
        if (current) {
            times_.emptyRediscoveries = state_.targets.empty() ? times_.emptyRediscoveries + 1 : 0;
            publish();
        }
        co_return;
    }
    case TickStep::refreshTopologyThenPoll: {
        const bool changed = co_await refreshTopology(WhenNoTopology::keepTargets, generation);
        const bool refreshed = co_await stillCurrent(generation);
        if (!refreshed) {
            co_return;
        }
        if (const auto active = activeTarget(); changed && active) {
            (void)co_await loadTarget(*active, generation);
            const bool loaded = co_await stillCurrent(generation);
            if (!loaded) {
                co_return;
            }
        }
        co_await pollActiveTarget(generation);
        co_return;
    }
    case TickStep::poll:
        co_await pollActiveTarget(generation);
        co_return;
    }
}

Task<void> AppModel::pollActiveTarget(Generation::Ticket generation) {
    const auto active = activeTarget();
    if (!active) {
        state_.health = PollHealth();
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
        state_.health.recordSuccess();
        publish();
        break;
    case PollOutcome::failure: {
        const bool rediscoveryDue = state_.health.recordFailure();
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
    auto result = co_await pollTargetState(parts_.client, target, [this] { return state_.settings; });
    if (result.outcome == PollOutcome::failure) {
        Log::model().error("poll failed: %{public}s", result.error->description());
        co_return PollOutcome::failure;
    }
    if (result.outcome == PollOutcome::cancelled) {
        co_return PollOutcome::cancelled;
    }
    const bool current = co_await stillCurrent(generation);
    if (!current || !epoch.isCurrent() || volume_.holdsPolls() || !isActive(target)) {
        co_return PollOutcome::success;
    }
    const PolledState& state = *result.state;
    state_.transport = state.transport;
    state_.volume = state.volume;
    if (state.muted) {
        state_.muted = *state.muted;
    }
    state_.playback = state.playback();
    const auto artBefore = state_.nowPlaying.artURI;
    state_.nowPlaying = state.nowPlaying();
    state_.nowPlayingReadAt = executor_.now();
    followArt(target, artBefore, generation);
    co_return PollOutcome::success;
}

} // namespace tessary
