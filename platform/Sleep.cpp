/*
 * Wraps sleepFor() in a plain function, so runtimeSleep() can hand it out as a SleepFunction
 * running on the awaiting job's executor.
 */
#include "platform/Sleep.h"

namespace tessary {

namespace {
Task<Result<void, Cancelled>> sleepOnExecutor(Duration duration) {
    const auto slept = co_await sleepFor(duration);
    co_return slept;
}
} // namespace

SleepFunction runtimeSleep() {
    return &sleepOnExecutor;
}

} // namespace tessary
