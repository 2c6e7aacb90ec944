/*
 * Tests ScrollAccumulator, which adds wheel deltas into a running sum, turns each whole
 * unitsPerStep (5.0, per the rows) into one step and carries the rest to the next event. With
 * ScrollInversion::on the step has the delta's sign; off flips it, and the kept remainder flips
 * too. Steps are truncated toward zero.
 */
#include "core/Scroll.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tessary {
namespace {

// Traced: 2 + 2 + 2 = 6 gives one step on the third event and keeps 1.0. A non-finite delta is
// ignored without touching the sum. A huge delta gives at most 1000 steps and carries nothing, so
// the following 2.0 is the whole remainder.
TEST(ScrollAccumulator, TurnsDeltasIntoWholeStepsAndKeepsTheRemainder) {
    struct Row {
        const char* name;
        std::vector<double> deltas;
        ScrollInversion inversion;
        std::vector<int> steps;
        double remainder;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Row> rows = {
        {"small deltas add up, inverted", {2.0, 2.0, 2.0}, ScrollInversion::on, {0, 0, 1}, 1.0},
        {"small deltas add up, not inverted", {2.0, 2.0, 2.0}, ScrollInversion::off, {0, 0, -1}, -1.0},
        {"one big delta", {12.0}, ScrollInversion::on, {2}, 2.0},
        {"a delta and its opposite", {3.0, -3.0}, ScrollInversion::on, {0, 0}, 0.0},
        {"truncation toward zero, up", {7.5}, ScrollInversion::on, {1}, 2.5},
        {"truncation toward zero, down", {7.5}, ScrollInversion::off, {-1}, -2.5},
        {"a remainder carries into the other direction", {4.0, -8.0}, ScrollInversion::on, {0, 0}, -4.0},
        {"exactly one step", {-5.0}, ScrollInversion::off, {1}, 0.0},
        {"a broken event is dropped and later ones still count",
         {4.0, inf, 6.0},
         ScrollInversion::on,
         {0, 0, 1},
         1.0},
        {"an absurd delta moves at most 1000 steps", {1e300, 2.0}, ScrollInversion::on, {1000, 0}, 2.0},
    };
    for (const auto& row : rows) {
        ScrollAccumulator accumulator;
        std::vector<int> steps;
        for (double delta : row.deltas) {
            steps.push_back(accumulator.steps(delta, row.inversion));
        }
        EXPECT_EQ(steps, row.steps) << row.name;
        EXPECT_DOUBLE_EQ(accumulator.accumulated(), row.remainder) << row.name;
    }
}

TEST(ScrollAccumulator, PartsOfAStepThatAddUpToOneMakeExactlyOneStep) {
    // A 60th of a step is not exact in binary: a plain running sum of sixty of them stays just short of 5.0.
    for (const int parts : {3, 24, 60, 120}) {
        ScrollAccumulator accumulator;
        std::vector<int> steps;
        for (int i = 0; i < parts; ++i) {
            steps.push_back(accumulator.steps(ScrollAccumulator::unitsPerStep / parts, ScrollInversion::on));
        }
        std::vector<int> expected(parts, 0);
        expected.back() = 1;
        EXPECT_EQ(steps, expected) << parts << " parts";
        // EXPECT_EQ, not EXPECT_DOUBLE_EQ: any leftover from summing the parts fails the case.
        EXPECT_EQ(accumulator.accumulated(), 0.0) << parts << " parts";
    }
}

} // namespace
} // namespace tessary
