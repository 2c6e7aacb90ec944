/*
 * Implements the polling policy's arithmetic and the per-tick decision. PollHealth counts failed
 * polls and failed rediscoveries. retryDelay and rediscoveryDelay turn those counts into doubling
 * waits through doubledUpToCap, and decideTick combines them with the PollTimes instants into one
 * TickStep.
 */
#include "core/PollSchedule.h"

#include <algorithm>

namespace tessary {

namespace {
constexpr Duration kMaxBackOff = std::chrono::seconds(300);

// base x 2^exponent, capped; the exponent is bounded first so the shift cannot overflow.
Duration doubledUpToCap(Duration base, int exponent) {
    // A base of 15 s with exponent 2 gives 60 s; exponent 5 gives 480 s, capped at 300 s. A
    // negative exponent counts as 0.
    return std::min<Duration>(base * (1LL << std::clamp(exponent, 0, 16)), kMaxBackOff);
}
} // namespace

Duration PollSchedule::interval(Instant now, std::optional<Instant> burstUntil) {
    return burstUntil && *burstUntil > now ? burst : normal;
}

void PollHealth::recordSuccess() {
    *this = PollHealth();
}

bool PollHealth::recordFailure() {
    ++consecutiveFailures_;
    // The count keeps growing past the threshold, so every further failure also returns true.
    return consecutiveFailures_ >= PollSchedule::failuresBeforeRediscovery;
}

void PollHealth::recordRediscovery(RediscoveryOutcome outcome) {
    if (outcome == RediscoveryOutcome::succeeded) {
        *this = PollHealth();
        return;
    }
    connectionLost_ = true;
    ++failedRediscoveries_;
}

Duration PollHealth::retryDelay() const {
    if (!connectionLost_ || failedRediscoveries_ <= 0) {
        return Duration::zero();
    }
    // The first failed rediscovery already waits 15 s x 2 = 30 s.
    return doubledUpToCap(std::chrono::seconds(15), failedRediscoveries_);
}

bool PollHealth::isRetryDue(Instant now, std::optional<Instant> lastRediscoveryAt) const {
    return !lastRediscoveryAt || now - *lastRediscoveryAt >= retryDelay();
}

Duration rediscoveryDelay(int attempts) {
    return doubledUpToCap(std::chrono::seconds(30), attempts);
}

TickStep decideTick(const TickFacts& facts, Instant now) {
    // Never-done events count as Duration::max ago, so every period comparison passes.
    const auto since = [now](std::optional<Instant> then) { return then ? now - *then : Duration::max(); };
    if (!facts.hasTargets) {
        return since(facts.times.lastRediscoveryAt) < rediscoveryDelay(facts.times.emptyRediscoveries)
                   ? TickStep::wait
                   : TickStep::rediscover;
    }
    if (!facts.health.isRetryDue(now, facts.times.lastRediscoveryAt)) {
        return TickStep::wait;
    }
    if (facts.hasDevices && since(facts.times.lastTopologyAt) >= PollSchedule::topologyEvery) {
        return TickStep::refreshTopologyThenPoll;
    }
    return TickStep::poll;
}

} // namespace tessary
