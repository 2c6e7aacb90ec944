// ScrollAccumulator turns a stream of (often fractional) scroll deltas into whole volume steps and carries
// the remainder to the next event; core/Volume's scrolledVolume applies the steps to a volume. The controller
// owns one accumulator and uses it on the main thread.
#pragma once

namespace tessary {

enum class ScrollInversion { off, on };

class ScrollAccumulator {
public:
    // Scroll delta that makes one step.
    static constexpr double unitsPerStep = 5.0;

    // Whole steps for this delta, positive meaning louder. Without inversion a positive delta is quieter.
    // The remainder keeps the sign of the running sum and stays below one step in magnitude.
    int steps(double delta, ScrollInversion inversion);

    double accumulated() const { return accumulated_; }

    bool operator==(const ScrollAccumulator&) const = default;

private:
    double accumulated_ = 0.0;
};

} // namespace tessary
