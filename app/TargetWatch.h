// TargetWatch: one target's state kept in view for as long as someone watches it (tessary-cli's `watch`).
// It polls the target the way the tray does (pollTargetState, every PollSchedule::normal), and the speakers'
// events (EventSubscriptions) only bring the next poll forward, so a network that blocks events still sees
// every change, at the poll's pace. It hands on every successful poll; what counts as a change is for
// whoever shows it.
//
// The target follows the household by its id: a topology event, or a topology older than
// PollSchedule::topologyEvery, reads the topology at the target's own speaker, and a target whose members or
// coordinator moved is read (and heard from) where it now is. A target the topology no longer lists (a group
// that split up) keeps being read where it was.
//
// The target is lost when its first poll fails, or when PollHealth says so (the third failed poll in a row,
// where the tray would start looking for the speakers again); the watch then stops polling and says why.
//
// Threading: main thread only; its jobs run there. Lifetime: owned by the front end for one run, not
// copyable; the executor outlives it. Destroying it ends its jobs without unsubscribing (stop() does that).
#pragma once

#include "SonosKit/HTTPTransport.h"
#include "SonosKit/SonosClient.h"
#include "SonosKit/SonosError.h"
#include "app/EventSubscriptions.h"
#include "app/PollTargetState.h"
#include "core/Targets.h"
#include "platform/Completion.h"
#include "platform/Executor.h"
#include "platform/JobScope.h"
#include "platform/Task.h"
#include "platform/Wakeup.h"

#include <functional>
#include <memory>
#include <optional>

namespace tessary {

class TargetWatch {
public:
    // How long stop() waits for the speakers to take back their subscriptions: someone who pressed Ctrl+C
    // wants the prompt back, and a subscription nobody renews runs out on its own anyway.
    static constexpr Duration kFarewellLimit = std::chrono::seconds(1);

    struct Parts {
        SonosClient client;
        std::shared_ptr<HTTPTransport> eventTransport; // subscriptions; the speakers' own timeout
        SettingsSource settings;
        // Each successful poll, with the target as it was read.
        std::function<void(const Target&, const PolledState&)> onState;
        // The target is lost (see above): the transport-state request's error. No poll follows.
        std::function<void(const Target&, const SonosError&)> onLost;
        // The local address toward a speaker; the routing table's answer unless a test says otherwise.
        std::function<std::optional<QHostAddress>(const QString& ip)> localAddress = localAddressToward;
    };

    TargetWatch(Executor& executor, Parts parts);
    ~TargetWatch();
    TargetWatch(const TargetWatch&) = delete;
    TargetWatch& operator=(const TargetWatch&) = delete;

    // Polls `target` at once, then subscribes to its events and keeps polling.
    void start(Target target);
    // Ends the polls and unsubscribes; returns once the speakers have answered, or after kFarewellLimit.
    Task<void> stop();

private:
    Task<void> watch();
    Task<void> followTopology();

    Executor& executor_;
    Parts parts_;
    Target target_;
    bool topologyAsked_ = false;
    // The rest between polls; an event ends it early, also one that came during the last poll.
    Wakeup wakeup_;
    EventSubscriptions subscriptions_;
    // Last: their jobs use everything above.
    JobScope polls_;
    JobScope farewell_;
};

} // namespace tessary
