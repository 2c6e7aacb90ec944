// EventSubscriptions: the speakers' events for the active target, so that a change made elsewhere (the phone
// app, a button on a speaker) is polled at once instead of at the next poll. Events never carry state into
// the controller: they only ask for the next poll (or topology read) to happen now, so the poll loop, its
// timeline and its stale-result rules stay as they are, and a network that blocks events loses nothing.
//
// What it subscribes to follows the target as its state is read: the transport and the group volume at the
// coordinator, volume and mute at the speaker itself, and the zone topology at the coordinator. Each
// subscription is renewed at half its granted time; one that is refused, or a renewal that fails, is tried
// again on the poll's back-off (30 s doubling to 300 s). When no event at all has arrived a few seconds after
// subscribing, one log line says the program polls only; a rediscovery or a network change tries again.
//
// Events arriving within kCoalesceWindow of the first give one "poll now" (and one "topology now"), however
// many there are.
//
// Threading: main thread only; its jobs run there. Lifetime: owned by the controller (or a test, or the CLI),
// not copyable; destroying it ends its jobs and closes the listener without unsubscribing (stop() does that).
#pragma once

#include "SonosKit/EventListener.h"
#include "SonosKit/EventSubscription.h"
#include "SonosKit/HTTPTransport.h"
#include "core/Targets.h"
#include "platform/Executor.h"
#include "platform/JobScope.h"
#include "platform/Log.h"
#include "platform/Task.h"

#include <QHostAddress>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tessary {

// One service of one speaker to hear from.
struct EventSource {
    QString ip;
    SonosService service = SonosService::avTransport;

    bool operator==(const EventSource&) const = default;
    // An order for sorting and comparing lists of sources; it means nothing else.
    bool operator<(const EventSource& other) const {
        return ip != other.ip ? ip < other.ip : service < other.service;
    }
};

// Where the target's state is read, as services to subscribe to.
std::vector<EventSource> eventSources(const Target& target);

class EventSubscriptions {
public:
    static constexpr Duration kCoalesceWindow = std::chrono::milliseconds(150);
    // How long after subscribing the first event may take before we say that events do not arrive.
    static constexpr Duration kInitialEventWait = std::chrono::seconds(4);

    struct Parts {
        std::shared_ptr<HTTPTransport> transport;
        // The local address toward a speaker; the routing table's answer unless a test says otherwise.
        std::function<std::optional<QHostAddress>(const QString& ip)> localAddress = localAddressToward;
        // Asked once per window of events of the target's state, and of the topology.
        std::function<void()> pollNow = {};
        std::function<void()> topologyNow = {};
    };

    EventSubscriptions(Executor& executor, Parts parts);
    ~EventSubscriptions();
    EventSubscriptions(const EventSubscriptions&) = delete;
    EventSubscriptions& operator=(const EventSubscriptions&) = delete;

    // Subscribes to `sources` and ends the subscriptions to anything else (an empty list ends them all).
    // The same sources again change nothing.
    void follow(std::vector<EventSource> sources);
    // Rediscovery or a network change: the local address may have changed and refused subscriptions may now
    // work, so every subscription starts over.
    void retry();
    // Quit: unsubscribes everything, and ends once each speaker has answered or failed to.
    Task<void> stop();

    // An event has arrived since the last (re)subscription.
    bool eventsArrive() const { return eventsArrived_; }
    // Subscriptions held now.
    std::size_t heldCount() const { return held_.size(); }

    // The log area of events: subscriptions that fail, and the line that says the program polls only.
    static const Log& log();

private:
    struct Held {
        EventSource source;
        QUrl eventURL;
    };

    void start();
    Task<void> keep(EventSource source);
    Task<void> farewell(QUrl eventURL, QString sid);
    Task<void> watchFirstEvent(std::uint64_t round);
    Task<QUrl> eventURLOf(EventSource source);
    void received(const QString& sid);
    void coalesce(std::optional<Executor::TimerId>& timer, const std::function<void()>& fire);

    Executor& executor_;
    Parts parts_;
    EventListener listener_;
    std::vector<EventSource> sources_;
    std::map<QString, GENA::EventPaths> paths_; // by speaker address
    std::map<QString, Held> held_;              // by SID
    std::uint64_t round_ = 0;
    bool eventsArrived_ = false;
    std::optional<Executor::TimerId> pollTimer_;
    std::optional<Executor::TimerId> topologyTimer_;
    // Last: their jobs use everything above. Unsubscribing outlives a round, so it has a scope of its own.
    JobScope jobs_;
    JobScope farewells_;
};

} // namespace tessary
