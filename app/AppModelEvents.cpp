// The speakers' events: the controller subscribes where the active target's state is read, and an event only
// wakes the poll loop (or asks the next tick to read the topology first). The poll, its timeline and its
// stale-result rules decide everything else, so a network that blocks events loses nothing.
#include "app/AppModel.h"

#include "platform/Sleep.h"

namespace tessary {

void AppModel::makeEvents() {
    if (!parts_.events) {
        return;
    }
    auto parts = *parts_.events;
    parts.pollNow = [this] { eventsAskForPoll(); };
    parts.topologyNow = [this] { eventsAskForTopology(); };
    events_ = std::make_unique<EventSubscriptions>(executor_, std::move(parts));
}

// Already coalesced: at most one of each per window, however many events came.
void AppModel::eventsAskForPoll() {
    pollWakeup_.wake();
}

void AppModel::eventsAskForTopology() {
    topologyWanted_ = true;
    pollWakeup_.wake();
}

// Called on every publish: the same sources again change nothing.
void AppModel::followActiveTarget() {
    if (!events_ || leaving_) {
        return;
    }
    const auto active = activeTarget();
    events_->follow(active ? eventSources(*active) : std::vector<EventSource>{});
}

void AppModel::retryEvents() {
    if (events_ && !leaving_) {
        events_->retry();
    }
}

TickStep AppModel::bringTopologyForward(TickStep step) const {
    return step == TickStep::poll && topologyWanted_ ? TickStep::refreshTopologyThenPoll : step;
}

void AppModel::leave() {
    if (!events_) {
        if (parts_.quit) {
            parts_.quit();
        }
        return;
    }
    if (leaving_) {
        return;
    }
    leaving_ = true;
    leaveJobs_.spawn(unsubscribeThenQuit());
    leaveJobs_.spawn(quitAfterFarewellTime());
}

Task<void> AppModel::unsubscribeThenQuit() {
    co_await events_->stop();
    quitOnce();
}

Task<void> AppModel::quitAfterFarewellTime() {
    const auto slept = co_await sleepFor(Timeouts::farewell);
    if (slept) {
        quitOnce();
    }
}

// The first of the two leave jobs to end quits, and ends the other; its own code runs on to its end.
void AppModel::quitOnce() {
    leaveJobs_.cancel();
    if (parts_.quit) {
        parts_.quit();
    }
}

} // namespace tessary
