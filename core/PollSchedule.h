// The polling policy of the controller: how long to wait between polls, how many failed polls start a
// rediscovery, and how rediscovery backs off while the speakers stay unreachable. PollSchedule holds the
// numbers; PollHealth counts failures. Pure values, used on the main thread by the controller that owns them.
#pragma once

#include "platform/Clock.h"

#include <optional>

namespace tessary {

struct PollSchedule {
    // Pause between two polls in normal operation, and during the burst after a user command.
    static constexpr Duration normal = std::chrono::seconds(5);
    static constexpr Duration burst = std::chrono::milliseconds(1500);
    // How long a burst lasts after a user command.
    static constexpr Duration burstLength = std::chrono::seconds(20);
    // Minimum age of the last topology read before it is read again.
    static constexpr Duration topologyEvery = std::chrono::seconds(10);
    static constexpr int failuresBeforeRediscovery = 3;

    // A burst is on while burstUntil lies strictly after now. Monotonic instants: a wall clock set back must
    // not stretch a burst.
    static Duration interval(Instant now, std::optional<Instant> burstUntil);
};

enum class RediscoveryOutcome { succeeded, failed };

class PollHealth {
public:
    PollHealth() = default;

    int consecutiveFailures() const { return consecutiveFailures_; }
    // A rediscovery after a run of failures found nothing: the speakers count as unreachable.
    bool connectionLost() const { return connectionLost_; }

    void recordSuccess();
    // Returns whether a rediscovery is due: from the third failure in a row on.
    [[nodiscard]] bool recordFailure();
    void recordRediscovery(RediscoveryOutcome outcome);
    // Makes the next retry due at once (the network path changed); the record stays lost.
    void resetBackOff() { failedRediscoveries_ = 0; }

    // Wait after the last rediscovery before the next: 15 s x 2^n for n failed rediscoveries, at most 300 s;
    // zero while the connection is not lost.
    Duration retryDelay() const;
    // Monotonic instants, so that a wall clock set back or forward neither stalls nor rushes the retries;
    // absent: never rediscovered, the distant past.
    bool isRetryDue(Instant now, std::optional<Instant> lastRediscoveryAt) const;

    bool operator==(const PollHealth&) const = default;

private:
    int consecutiveFailures_ = 0;
    bool connectionLost_ = false;
    int failedRediscoveries_ = 0;
};

// The wait between rediscoveries that found no speakers at all: 30 s x 2^attempts, at most 300 s.
Duration rediscoveryDelay(int attempts);

// When the controller last did what; absent instants lie so far back that every period has passed.
struct PollTimes {
    std::optional<Instant> lastTopologyAt;
    std::optional<Instant> lastRediscoveryAt;
    int emptyRediscoveries = 0;        // rediscoveries in a row that found no speakers
    std::optional<Instant> burstUntil; // fast polls until then, after a user command

    bool operator==(const PollTimes&) const = default;
};

// What one tick of the poll loop does.
enum class TickStep {
    wait,                    // nothing is due yet
    rediscover,              // no targets: search again
    refreshTopologyThenPoll, // the topology is old enough to be read again before the poll
    poll,
};

struct TickFacts {
    bool hasTargets = false;
    bool hasDevices = false; // something to ask for the topology
    PollHealth health;
    PollTimes times;

    bool operator==(const TickFacts&) const = default;
};

// Without targets, a rediscovery once the empty-search back-off has passed. With targets, nothing while a
// lost connection's retry is not due; else a poll, preceded by a topology read every topologyEvery.
TickStep decideTick(const TickFacts& facts, Instant now);

} // namespace tessary
