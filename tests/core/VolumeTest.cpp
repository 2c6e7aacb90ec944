// The volume arithmetic shared by the menu, the wheel and tessary-cli: every path stays inside 0-100, also
// for values far outside it.
#include "core/Volume.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>

namespace tessary {
namespace {

// Adding INT_MAX or INT_MIN to 50 falls outside the int range. The expected 100 and 0 show that
// the sum is clamped rather than wrapped.
TEST(Volume, SteppedVolumeStaysInsideTheScale) {
    const struct {
        int shown, step, level;
    } cases[] = {{30, 5, 35},   {98, 5, 100},       {3, -5, 0},      {0, 0, 0},
                 {100, 1, 100}, {50, INT_MAX, 100}, {50, INT_MIN, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(steppedVolume(c.shown, c.step), c.level) << c.shown << " + " << c.step;
    }
}

// The same clamping applies to scroll steps: 98 + 5 gives 100, 0 + 1000 gives 100, and 0 + INT_MIN
// gives 0.
TEST(Volume, ScrolledVolumeClampsToTheRange) {
    struct Row {
        int from, steps, volume;
    };
    for (const auto& row : std::initializer_list<Row>{{50, 1, 51},
                                                      {50, -3, 47},
                                                      {98, 5, 100},
                                                      {2, -5, 0},
                                                      {100, 1, 100},
                                                      {0, -1, 0},
                                                      {0, 1000, 100},
                                                      {0, INT_MIN, 0}}) {
        EXPECT_EQ(scrolledVolume(row.from, row.steps), row.volume) << row.from << " + " << row.steps;
    }
}

// Taking a long long lets callers pass raw values. The extremes map to 0 and 100, and anything
// within 0-100 comes back unchanged.
TEST(Volume, ClampedVolumeKeepsTheScaleAndWhatIsInside) {
    const struct {
        long long level;
        int clamped;
    } cases[] = {{-1, 0}, {0, 0}, {42, 42}, {100, 100}, {101, 100}, {LLONG_MIN, 0}, {LLONG_MAX, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(clampedVolume(c.level), c.clamped) << c.level;
    }
}

} // namespace
} // namespace tessary
