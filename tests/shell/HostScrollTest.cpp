#include "shell/HostScroll.h"

#include "core/Scroll.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

TEST(HostScroll, EachHostsWheelBecomesOneStepPerNotchWithUpLouder) {
    struct Row {
        const char* name;
        int delta;
        QString orientation;
        std::optional<int> stepsLouder; // through the accumulator, not inverted
    };
    const Row rows[] = {
        {"Plasma, one notch up", 120, u"Vertical"_s, 1},
        {"Plasma, two notches down", -240, u"Vertical"_s, -2},
        {"GNOME and Xfce, one notch down", 1, u"vertical"_s, -1},
        {"GNOME and Xfce, three notches up", -3, u"vertical"_s, 3},
        {"orientation in any case", 1, u"VERTICAL"_s, -1},
        {"horizontal is ignored", 120, u"Horizontal"_s, std::nullopt},
        {"nothing moved", 0, u"vertical"_s, std::nullopt},
        {"an unknown orientation", 1, u"diagonal"_s, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto delta = scrollDeltaFromHost(row.delta, row.orientation);
        ASSERT_EQ(delta.has_value(), row.stepsLouder.has_value()) << row.name;
        if (delta) {
            ScrollAccumulator accumulator;
            EXPECT_EQ(accumulator.steps(*delta, ScrollInversion::off), *row.stepsLouder) << row.name;
            EXPECT_EQ(accumulator.accumulated(), 0.0) << row.name;
        }
    }
}

// What each host really sends for a wheel notch or a touchpad stroke, through the accumulator from rest.
TEST(HostScroll, TheHostsRealDeltasMoveTheVolumeOnlyByWholeNotchesTheRightWay) {
    struct Row {
        const char* name;
        int delta;
        QString orientation;
        std::optional<double> controllerDelta; // the accumulator's units, positive quieter
        int stepsLouder;                       // from a resting accumulator, not inverted
        double left;                           // what the accumulator keeps
    };
    const Row rows[] = {
        {"Plasma, half a notch down", -60, u"Vertical"_s, 2.5, 0, -2.5},
        {"Plasma, a tenth of a notch down", -12, u"Vertical"_s, 0.5, 0, -0.5},
        {"Plasma, two and a half notches down", -300, u"Vertical"_s, 12.5, -2, -2.5},
        {"Plasma, two fast notches merged", -240, u"Vertical"_s, 10.0, -2, 0.0},
        {"Plasma, a notch up", 120, u"Vertical"_s, -5.0, 1, 0.0},
        {"Plasma, a notch down", -120, u"Vertical"_s, 5.0, -1, 0.0},
        {"Plasma, half a notch up", 60, u"Vertical"_s, -2.5, 0, 2.5},
        {"Plasma, sideways", 120, u"Horizontal"_s, std::nullopt, 0, 0.0},
        {"GNOME, half a notch down floors to nothing", 0, u"vertical"_s, std::nullopt, 0, 0.0},
        {"GNOME, half a notch up floors to a notch", -1, u"vertical"_s, -5.0, 1, 0.0},
        {"GNOME, two and a half notches down", 2, u"vertical"_s, 10.0, -2, 0.0},
        {"GNOME, two and a half notches up", -3, u"vertical"_s, -15.0, 3, 0.0},
        {"GNOME, sideways", 1, u"horizontal"_s, std::nullopt, 0, 0.0},
        {"Xfce, a notch down", 1, u"vertical"_s, 5.0, -1, 0.0},
        {"Xfce, a notch up", -1, u"vertical"_s, -5.0, 1, 0.0},
    };
    for (const auto& row : rows) {
        const auto delta = scrollDeltaFromHost(row.delta, row.orientation);
        EXPECT_EQ(delta, row.controllerDelta) << row.name;
        ScrollAccumulator accumulator;
        EXPECT_EQ(accumulator.steps(delta.value_or(0.0), ScrollInversion::off), row.stepsLouder) << row.name;
        EXPECT_DOUBLE_EQ(accumulator.accumulated(), row.left) << row.name;
    }
}

// Runs of events as a touchpad or a fast wheel sends them: parts of a notch make a step exactly when they add
// up to a notch, never sooner and never in the other direction.
TEST(HostScroll, PartsOfANotchBecomeAStepOnlyWhenTheyAddUpToOne) {
    struct Row {
        const char* name;
        std::vector<int> deltas;
        QString orientation;
        ScrollInversion inversion;
        std::vector<int> stepsLouder;
    };
    const std::vector<Row> rows = {
        {"Plasma, half notches down",
         {-60, -60, -60, -60},
         u"Vertical"_s,
         ScrollInversion::off,
         {0, -1, 0, -1}},
        {"Plasma, half notches up", {60, 60, 60}, u"Vertical"_s, ScrollInversion::off, {0, 1, 0}},
        {"Plasma, half notches down, inverted", {-60, -60}, u"Vertical"_s, ScrollInversion::on, {0, 1}},
        {"Plasma, tenths of a notch",
         {-12, -12, -12, -12, -12, -12, -12, -12, -12, -12},
         u"Vertical"_s,
         ScrollInversion::off,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, -1}},
        {"Plasma, thirds of a notch", {-40, -40, -40}, u"Vertical"_s, ScrollInversion::off, {0, 0, -1}},
        {"Plasma, half a notch and back", {-60, 60, -60}, u"Vertical"_s, ScrollInversion::off, {0, 0, 0}},
        {"Plasma, two and a half notches, then a half",
         {-300, -60},
         u"Vertical"_s,
         ScrollInversion::off,
         {-2, -1}},
        {"GNOME, a smooth stroke down floors to nothing",
         {0, 0, 0},
         u"vertical"_s,
         ScrollInversion::off,
         {0, 0, 0}},
        {"Xfce, notches down then up", {1, 1, -1}, u"vertical"_s, ScrollInversion::off, {-1, -1, 1}},
    };
    for (const auto& row : rows) {
        ScrollAccumulator accumulator;
        std::vector<int> steps;
        for (const int delta : row.deltas) {
            steps.push_back(
                accumulator.steps(scrollDeltaFromHost(delta, row.orientation).value_or(0.0), row.inversion));
        }
        EXPECT_EQ(steps, row.stepsLouder) << row.name;
    }
}

// Small parts of a notch, as a touchpad sends them (a 120th, a 60th, a 15th), a whole notch's worth of
// times: exactly one step and nothing left, either way. Summed as plain doubles, sixty 60ths fall short of a
// step by a rounding error and never make one.
TEST(HostScroll, SmallPartsOfANotchAddUpToExactlyOneStep) {
    for (const int part : {1, 2, 8}) {
        for (const int sign : {-1, 1}) {
            ScrollAccumulator accumulator;
            const double delta = *scrollDeltaFromHost(sign * part, u"Vertical"_s);
            int steps = 0;
            for (int i = 1; i < 120 / part; ++i) {
                steps += accumulator.steps(delta, ScrollInversion::off);
            }
            EXPECT_EQ(steps, 0) << part << " x " << sign;
            EXPECT_EQ(accumulator.steps(delta, ScrollInversion::off), sign) << part << " x " << sign;
            EXPECT_EQ(accumulator.accumulated(), 0.0) << part << " x " << sign;
        }
    }
}

// Qt's own wheel events (the classic tray icon's) count as Plasma does.
TEST(HostScroll, QtWheelEventsCountInTheAngleConvention) {
    EXPECT_EQ(scrollDelta(120, HostScrollConvention::angleDelta), -ScrollAccumulator::unitsPerStep);
    EXPECT_EQ(scrollDelta(-60, HostScrollConvention::angleDelta), ScrollAccumulator::unitsPerStep / 2);
    EXPECT_EQ(scrollDelta(0, HostScrollConvention::angleDelta), std::nullopt);
    EXPECT_EQ(scrollDelta(1, HostScrollConvention::notches), ScrollAccumulator::unitsPerStep);
}

} // namespace
} // namespace tessary
