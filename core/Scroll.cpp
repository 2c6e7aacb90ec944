#include "core/Scroll.h"

#include <cmath>

namespace tessary {

namespace {
// No single event moves the volume by more than this many steps. The whole range is 100; the bound keeps the
// conversion to int defined for absurd deltas.
constexpr double kMaxStepsPerEvent = 1000.0;
// Parts of a notch arrive as fractions of a step that doubles hold only nearly (a third of a notch is 5/3
// units): a running sum this close to a whole number of steps is that number, so three thirds make a step and
// leave nothing behind, instead of falling short by a rounding error and never stepping.
constexpr double kWholeStepTolerance = 1e-9;
} // namespace

int ScrollAccumulator::steps(double delta, ScrollInversion inversion) {
    double sum = accumulated_ + (inversion == ScrollInversion::on ? delta : -delta);
    if (const double nearest = std::round(sum / unitsPerStep);
        std::abs(sum / unitsPerStep - nearest) < kWholeStepTolerance) {
        sum = nearest * unitsPerStep;
    }
    const double whole = std::trunc(sum / unitsPerStep);
    if (!std::isfinite(whole)) {
        // A broken event (infinite or NaN delta) must not poison every later one.
        accumulated_ = 0.0;
        return 0;
    }
    if (std::abs(whole) > kMaxStepsPerEvent) {
        accumulated_ = 0.0;
        return static_cast<int>(std::copysign(kMaxStepsPerEvent, whole));
    }
    accumulated_ = sum - whole * unitsPerStep;
    return static_cast<int>(whole);
}

} // namespace tessary
