// The program's time vocabulary. Sleeps, timeouts, listening windows and every deadline that decides a wait
// (when a burst of fast polls ends, until when a message stays in the title, when a back-off is over) are
// measured on the monotonic clock (Instant, Duration), which never jumps when the wall clock is set; only an
// instant the user reads as a clock time is a wall-clock instant (WallTime). Nothing passes time as bare
// seconds or milliseconds.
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
