#include "shell/MPRISProperties.h"

#include "tests/support/QtPrinters.h"

#include <QDBusObjectPath>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

TEST(MPRISProperties, StatusAndMetadataFollowTheActiveTargetWhileEnabled) {
    struct Row {
        const char* name;
        MediaKeysState state;
        std::optional<QString> title;
        TransportState transport;
        QString status;
        std::optional<QString> shownTitle;
    };
    const auto on = MediaKeysState::enabled;
    const auto off = MediaKeysState::disabled;
    const Row rows[] = {
        {"playing", on, u"Kitchen"_s, TransportState::playing, u"Playing"_s, u"Kitchen"_s},
        {"paused", on, u"Kitchen"_s, TransportState::paused, u"Paused"_s, u"Kitchen"_s},
        {"stopped", on, u"Kitchen"_s, TransportState::stopped, u"Stopped"_s, u"Kitchen"_s},
        {"transitioning counts as stopped", on, u"Kitchen"_s, TransportState::transitioning, u"Stopped"_s,
         u"Kitchen"_s},
        {"unknown counts as stopped", on, u"Kitchen + 2"_s, TransportState::unknown, u"Stopped"_s,
         u"Kitchen + 2"_s},
        {"no active target", on, std::nullopt, TransportState::playing, u"Stopped"_s, std::nullopt},
        {"keys disabled", off, u"Kitchen"_s, TransportState::playing, u"Stopped"_s, std::nullopt},
    };
    for (const auto& row : rows) {
        const QVariantMap properties =
            playerProperties(nowPlayingProperties(row.state, row.title, row.transport));
        EXPECT_EQ(properties.value(u"PlaybackStatus"_s).toString(), row.status) << row.name;
        const QVariantMap metadata = properties.value(u"Metadata"_s).toMap();
        if (!row.shownTitle) {
            EXPECT_TRUE(metadata.isEmpty()) << row.name;
            continue;
        }
        EXPECT_EQ(metadata.size(), 2) << row.name;
        EXPECT_EQ(metadata.value(u"xesam:title"_s).toString(), *row.shownTitle) << row.name;
        const QVariant trackID = metadata.value(u"mpris:trackid"_s);
        ASSERT_EQ(trackID.metaType(), QMetaType::fromType<QDBusObjectPath>()) << row.name;
        EXPECT_FALSE(trackID.value<QDBusObjectPath>().path().isEmpty()) << row.name;
    }
}

TEST(MPRISProperties, OnlyWhatDiffersIsReportedAsChanged) {
    const NowPlayingProperties stopped;
    const NowPlayingProperties kitchenPlaying{.status = PlaybackStatus::playing, .title = u"Kitchen"_s};
    const NowPlayingProperties kitchenPaused{.status = PlaybackStatus::paused, .title = u"Kitchen"_s};
    const NowPlayingProperties denPlaying{.status = PlaybackStatus::playing, .title = u"Den"_s};

    EXPECT_TRUE(changedPlayerProperties(kitchenPlaying, kitchenPlaying).isEmpty());
    EXPECT_TRUE(changedPlayerProperties(stopped, stopped).isEmpty());

    const QVariantMap paused = changedPlayerProperties(kitchenPlaying, kitchenPaused);
    EXPECT_EQ(paused.keys(), QStringList{u"PlaybackStatus"_s});
    EXPECT_EQ(paused.value(u"PlaybackStatus"_s).toString(), u"Paused"_s);

    const QVariantMap renamed = changedPlayerProperties(kitchenPlaying, denPlaying);
    EXPECT_EQ(renamed.keys(), QStringList{u"Metadata"_s});
    EXPECT_EQ(renamed.value(u"Metadata"_s).toMap().value(u"xesam:title"_s).toString(), u"Den"_s);

    const QVariantMap cleared = changedPlayerProperties(kitchenPaused, stopped);
    EXPECT_EQ(cleared.keys(), (QStringList{u"Metadata"_s, u"PlaybackStatus"_s}));
    EXPECT_EQ(cleared.value(u"PlaybackStatus"_s).toString(), u"Stopped"_s);
    EXPECT_TRUE(cleared.value(u"Metadata"_s).toMap().isEmpty());
    EXPECT_TRUE(cleared.value(u"Metadata"_s).isValid());
}

} // namespace
} // namespace tessary
