#include "SonosKit/PlaybackState.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

TEST(PlaybackState, RawValuesMatchExactlyAndRoundTrip) {
    struct Row {
        const char16_t* raw;
        std::optional<TransportState> state;
    };
    for (const auto& row : std::initializer_list<Row>{
             {u"PLAYING", TransportState::playing},
             {u"PAUSED_PLAYBACK", TransportState::paused},
             {u"STOPPED", TransportState::stopped},
             {u"TRANSITIONING", TransportState::transitioning},
             {u"UNKNOWN", TransportState::unknown},
             {u"PAUSED", std::nullopt},
             {u"playing", std::nullopt},
             {u" PLAYING", std::nullopt},
             {u"", std::nullopt},
         }) {
        const QString raw = QString::fromUtf16(row.raw);
        EXPECT_EQ(transportStateFromRaw(raw), row.state) << raw.toStdString();
        if (row.state) {
            EXPECT_EQ(rawValue(*row.state), raw);
        }
    }

    for (PlayMode mode : kAllPlayModes) {
        EXPECT_EQ(playModeFromRaw(rawValue(mode)), mode) << rawValue(mode).toStdString();
    }
    EXPECT_EQ(playModeFromRaw(u"SHUFFLE_REPEAT_ONE"), PlayMode::shuffleRepeatOne);
    EXPECT_EQ(playModeFromRaw(u"REPEAT_ALL"), PlayMode::repeatAll);
    EXPECT_EQ(playModeFromRaw(u"repeat_all"), std::nullopt);
}

TEST(PlaybackState, AbsentFieldsDifferFromEmptyTexts) {
    EXPECT_EQ(MediaInfo{}, MediaInfo{});
    EXPECT_NE(MediaInfo{}, (MediaInfo{QString(), std::nullopt}));
    EXPECT_NE((TrackInfo{std::nullopt, QStringLiteral("a"), std::nullopt, std::nullopt}), TrackInfo{});
}

} // namespace
} // namespace tessary
