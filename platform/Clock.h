// The program's time vocabulary. Sleeps, timeouts and listening windows are measured on the monotonic clock
// (Instant, Duration), which never jumps; instants the user sees as clock time (when a burst of fast polls
// ends, until when a message stays in the title) are wall-clock instants (WallTime). Nothing passes time as
// bare seconds or milliseconds.
//
// Values only; every reading of "now" goes through the Executor.
#pragma once

#include <chrono>

namespace tessary {

using MonotonicClock = std::chrono::steady_clock;
using Instant = MonotonicClock::time_point;
using Duration = std::chrono::nanoseconds;

// Seconds since the Unix epoch as a floating-point number, so that a stored deadline keeps sub-second
// precision and the distant past is simply a very small value.
using WallTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

} // namespace tessary
