#include "shell/HostScroll.h"

#include "core/Scroll.h"

#include <gtest/gtest.h>

#include <optional>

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

} // namespace
} // namespace tessary
