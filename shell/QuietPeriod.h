// QuietPeriod: when to act on a burst of events. The action is due `quiet` after the latest event, so that a
// burst is acted on once, but never later than `longest` after the first event not yet acted on, so that a
// steady stream cannot put the action off for ever. A value: the owner keeps the clock and the timer.
#pragma once

#include "platform/Clock.h"

#include <algorithm>
#include <optional>

namespace tessary {

struct QuietPeriod {
    Duration quiet;
    Duration longest;
    std::optional<Instant> first = std::nullopt; // of the events not yet acted on

    // An event at `now`; returns the instant the action is now due, never before `now`: a busy loop may
    // hear an event after the longest wait is over and before the action it owes has run.
    Instant heard(Instant now) {
        if (!first) {
            first = now;
        }
        return std::max(now, std::min(now + quiet, *first + longest));
    }
    // The action ran: the next event starts a new burst.
    void acted() { first.reset(); }

    bool operator==(const QuietPeriod&) const = default;
};

} // namespace tessary
