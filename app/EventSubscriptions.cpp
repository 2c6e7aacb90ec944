/*
 * Keeps one GENA subscription per event source of the active target and turns arriving events into
 * requests to poll now. follow() or retry() starts a round: start() cancels the old keep() jobs,
 * sends unsubscribes for what was held in the background, bumps round_, then spawns one keep() per
 * source plus a watchFirstEvent() check. keep() records each granted SID in held_, and received()
 * looks SIDs up there, so only events of the current round count. Events are merged by coalesce()
 * into one pending executor timer per kind, which destruction cancels.
 */
#include "app/EventSubscriptions.h"

#include "core/PollSchedule.h"
#include "platform/Group.h"
#include "platform/Log.h"
#include "platform/Sleep.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

// The four entries can repeat one another: when the volume is read through renderingControl at the
// same address as the mute, the two entries are equal and unique keeps one.
std::vector<EventSource> eventSources(const Target& target) {
    const QString coordinator = commandIP(target);
    const auto volume = volumeSource(target);
    std::vector<EventSource> sources = {
        {coordinator, SonosService::avTransport},
        {volume.ip, volume.scope == VolumeScope::group ? SonosService::groupRenderingControl
                                                       : SonosService::renderingControl},
        {muteIP(target), SonosService::renderingControl},
        {coordinator, SonosService::zoneGroupTopology},
    };
    // std::unique drops only adjacent duplicates, so the sort must come first; it also puts the
    // list in the order follow() compares against.
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    // An entry without an address cannot be subscribed to, so it is dropped rather than left to
    // fail in keep().
    std::erase_if(sources, [](const EventSource& source) { return source.ip.isEmpty(); });
    return sources;
}

const Log& EventSubscriptions::log() {
    static const Log log("events");
    return log;
}

EventSubscriptions::EventSubscriptions(Executor& executor, Parts parts)
    : executor_(executor), parts_(std::move(parts)), listener_([this](const QString& sid) { received(sid); }),
      jobs_(executor), farewells_(executor) {}

// A pending coalesce timer's callback writes to these members through a reference, so it must not
// fire after they are gone.
EventSubscriptions::~EventSubscriptions() {
    for (auto* timer : {&pollTimer_, &topologyTimer_}) {
        if (*timer) {
            executor_.cancelTimer(**timer);
        }
    }
}

void EventSubscriptions::follow(std::vector<EventSource> sources) {
    // Sorted so that the same sources in another order compare equal and do not restart every
    // subscription.
    std::sort(sources.begin(), sources.end());
    if (sources == sources_) {
        return;
    }
    sources_ = std::move(sources);
    start();
}

void EventSubscriptions::retry() {
    start();
}

void EventSubscriptions::start() {
    // The old keep() jobs are cancelled before held_ is emptied, so none of them adds an old SID
    // back.
    jobs_.cancel();
    // What the old round held is ended in the background; the new round does not wait for it.
    for (auto& [sid, held] : held_) {
        farewells_.spawn(farewell(held.eventURL, sid));
        listener_.release(sid);
    }
    held_.clear();
    // A watchFirstEvent() of an earlier round sees round_ changed and ends without logging.
    ++round_;
    eventsArrived_ = false;
    if (sources_.empty()) {
        // With nothing to follow, the listener is closed and no job is spawned.
        listener_.close();
        return;
    }
    for (const auto& source : sources_) {
        jobs_.spawn(keep(source));
    }
    jobs_.spawn(watchFirstEvent(round_));
}

Task<void> EventSubscriptions::stop() {
    // Unlike start(), this awaits the unsubscribes; held_ is emptied at once, so received()
    // ignores any late event.
    jobs_.cancel();
    sources_.clear();
    ++round_;
    std::vector<Task<void>> farewells;
    for (auto& [sid, entry] : std::exchange(held_, {})) {
        listener_.release(sid);
        farewells.push_back(farewell(entry.eventURL, sid));
    }
    listener_.close();
    // All at once: quitting waits for the slowest speaker, not for the sum of them.
    if (!farewells.empty()) {
        co_await gather(std::move(farewells));
    }
}

Task<void> EventSubscriptions::farewell(QUrl eventURL, QString sid) {
    const auto result = co_await GENA::unsubscribe(parts_.transport, std::move(eventURL), sid);
    // A cancelled unsubscribe is not logged; any other failure is logged only at debug level.
    if (!result && !result.error().isCancelled()) {
        log().debug("unsubscribe %{public}s failed: %{public}s", sid, result.error().description());
    }
}

Task<QUrl> EventSubscriptions::eventURLOf(EventSource source) {
    // Event paths are cached per speaker address, so a speaker is asked once and later rounds and
    // services reuse the answer. When the speaker lists no path for the service, the result is an
    // invalid QUrl, and keep() then skips subscribing and waits on the back-off.
    auto known = paths_.find(source.ip);
    if (known == paths_.end()) {
        auto paths = co_await GENA::fetchEventPaths(parts_.transport, source.ip);
        known = paths_.insert_or_assign(source.ip, std::move(paths)).first;
    }
    co_return GENA::eventURL(source.ip, source.service, known->second).value_or(QUrl());
}

// One source's subscription for as long as the round lasts: subscribe, renew at half the granted time, and
// after a refusal or a failed renewal start again on the back-off.
Task<void> EventSubscriptions::keep(EventSource source) {
    // Reset whenever a subscription is granted, so the back-off grows only over consecutive
    // failures.
    int failures = 0;
    for (;;) {
        std::optional<EventSubscription> subscription;
        QUrl eventURL;
        const auto local = parts_.localAddress(source.ip);
        // Without a local address toward the speaker, or a listener on it, nothing is subscribed
        // and the loop goes straight to the back-off.
        if (local && listener_.listen(*local)) {
            eventURL = co_await eventURLOf(source);
            const auto callback = listener_.callbackURL();
            if (eventURL.isValid() && callback) {
                auto answer = co_await GENA::subscribe(parts_.transport, eventURL, *callback);
                if (answer) {
                    subscription = std::move(answer).value();
                } else if (answer.error().isCancelled()) {
                    co_return;
                } else {
                    log().info("subscribing to %{public}s failed: %{public}s", eventURL.toString(),
                               answer.error().description());
                }
            }
        }
        while (subscription) {
            failures = 0;
            // Registered again after each renewal under the same SID, so received() can map events
            // to this source.
            listener_.hold(subscription->sid, source.ip);
            held_.insert_or_assign(subscription->sid, Held{source, eventURL});
            // sleepFor yields false when the job is cancelled, which ends the job.
            const auto slept = co_await sleepFor(GENA::renewalDelay(subscription->timeout));
            if (!slept) {
                co_return;
            }
            auto renewed = co_await GENA::renew(parts_.transport, eventURL, subscription->sid);
            if (renewed) {
                // The next wait is taken from the newly granted timeout, not the first one.
                subscription->timeout = renewed.value().timeout;
                continue;
            }
            if (renewed.error().isCancelled()) {
                co_return;
            }
            log().info("renewing %{public}s failed: %{public}s", subscription->sid,
                       renewed.error().description());
            // A failed renewal forgets the SID, so its events are ignored, and leaves the inner
            // loop to subscribe anew after the back-off.
            listener_.release(subscription->sid);
            held_.erase(subscription->sid);
            subscription.reset();
        }
        // The delay is taken before the count grows, so the first retry uses rediscoveryDelay(0).
        const Duration delay = rediscoveryDelay(failures);
        ++failures;
        const auto slept = co_await sleepFor(delay);
        if (!slept) {
            co_return;
        }
    }
}

Task<void> EventSubscriptions::watchFirstEvent(std::uint64_t round) {
    const auto slept = co_await sleepFor(kInitialEventWait);
    // Stays silent when cancelled, when a newer round has started, or when any event has come in.
    if (!slept || round != round_ || eventsArrived_) {
        co_return;
    }
    log().notice(
        "no event arrived within %{public}ld s of subscribing: polling only until the next "
        "rediscovery or network change",
        static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(kInitialEventWait).count()));
}

void EventSubscriptions::received(const QString& sid) {
    // SIDs not held (an ended round, an unknown sender) are ignored.
    const auto held = held_.find(sid);
    if (held == held_.end()) {
        return;
    }
    eventsArrived_ = true;
    if (held->second.source.service == SonosService::zoneGroupTopology) {
        coalesce(topologyTimer_, parts_.topologyNow);
    } else {
        coalesce(pollTimer_, parts_.pollNow);
    }
}

void EventSubscriptions::coalesce(std::optional<Executor::TimerId>& timer,
                                  const std::function<void()>& fire) {
    // A pending timer absorbs the event: events at 0, 60 and 120 ms give one call at 150 ms; one
    // at 200 ms opens a new window. A missing callback is never scheduled.
    if (timer || !fire) {
        return;
    }
    timer = executor_.postAt(executor_.now() + kCoalesceWindow, [&timer, fire] {
        // Cleared before fire(), so an event arriving during fire() opens a new window instead of
        // being lost.
        timer.reset();
        fire();
    });
}

} // namespace tessary
