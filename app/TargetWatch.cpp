#include "app/TargetWatch.h"

#include "core/PollSchedule.h"

#include <algorithm>

namespace tessary {

TargetWatch::TargetWatch(Executor& executor, Parts parts)
    : executor_(executor), parts_(std::move(parts)),
      subscriptions_(executor, {.transport = parts_.eventTransport,
                                .localAddress = parts_.localAddress,
                                .pollNow = [this] { wakeup_.wake(); },
                                .topologyNow =
                                    [this] {
                                        topologyAsked_ = true;
                                        wakeup_.wake();
                                    }}),
      polls_(executor), farewell_(executor) {}

TargetWatch::~TargetWatch() = default;

void TargetWatch::start(Target target) {
    target_ = std::move(target);
    polls_.spawn(watch());
}

Task<void> TargetWatch::watch() {
    PollHealth health;
    bool first = true;
    Instant topologyReadAt = executor_.now(); // the target was just found in a fresh topology
    for (;;) {
        if (topologyAsked_ || executor_.now() - topologyReadAt >= PollSchedule::topologyEvery) {
            topologyAsked_ = false;
            topologyReadAt = executor_.now();
            co_await followTopology();
        }
        const auto poll = co_await pollTargetState(parts_.client, target_, parts_.settings);
        switch (poll.outcome) {
        case PollOutcome::success:
            health.recordSuccess();
            parts_.onState(target_, *poll.state);
            break;
        case PollOutcome::failure:
            if (first || health.recordFailure()) {
                parts_.onLost(target_, *poll.error);
                co_return;
            }
            break;
        case PollOutcome::cancelled:
            co_return;
        }
        if (first) {
            first = false;
            subscriptions_.follow(eventSources(target_));
        }
        // An event that arrived while this poll was on its way may not be in its answers: the wake it left
        // ends this rest at once.
        const auto rested = co_await wakeup_.sleepFor(PollSchedule::normal);
        if (!rested) {
            co_return;
        }
    }
}

Task<void> TargetWatch::followTopology() {
    // A target that only an address named has no id to find it by.
    if (target_.id.isEmpty()) {
        co_return;
    }
    const auto topology = co_await parts_.client.topology(target_.ip);
    // Whether the speaker answers is for the poll to say.
    if (!topology) {
        co_return;
    }
    const auto targets = buildTargets({}, topology.value());
    const auto found = std::find_if(targets.begin(), targets.end(),
                                    [this](const Target& target) { return target.id == target_.id; });
    if (found != targets.end() && *found != target_) {
        target_ = *found;
        subscriptions_.follow(eventSources(target_));
    }
}

Task<void> TargetWatch::stop() {
    polls_.cancel();
    std::optional<Executor::TimerId> limit;
    co_await awaitCompletion<bool>([this, &limit](Resolver<bool> done) {
        farewell_.spawn([](EventSubscriptions& subscriptions, Resolver<bool> done) -> Task<void> {
            co_await subscriptions.stop();
            done(true);
        }(subscriptions_, done));
        limit = executor_.postAt(executor_.now() + kFarewellLimit, [done] { done(false); });
    });
    executor_.cancelTimer(*limit);
}

} // namespace tessary
