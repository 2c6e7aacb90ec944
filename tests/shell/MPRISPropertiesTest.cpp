/*
 * Tests the pure functions behind the media-keys player's MPRIS properties. A MediaKeysFeed and
 * the keys' state go through nowPlayingProperties, and playerProperties turns that into the map
 * keyed by MPRIS property names. changedPlayerProperties compares two such results for change
 * announcements, and positionProperty works out the track position at a given instant. Each case
 * starts from one fully known feed and changes a single field.
 */
#include "shell/MPRISProperties.h"

#include "tests/support/QtPrinters.h"

#include <QDBusObjectPath>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

// Sets metadata only when a label is given, built with NowPlaying::none() and no art, so the
// metadata map holds just a track id and the title.
MediaKeysFeed feedFor(const std::optional<QString>& label, TransportState transport) {
    MediaKeysFeed feed;
    feed.transport = transport;
    if (label) {
        feed.metadata = mediaMetadata(label, NowPlaying::none(), std::nullopt);
    }
    return feed;
}

// A queued track with everything known, shuffled with repeat, at volume 35, a minute in.
MediaKeysFeed everything() {
    MediaKeysFeed feed;
    feed.transport = TransportState::playing;
    // The art URL that reaches mpris:artUrl is the third argument, not the track's artURI.
    feed.metadata = mediaMetadata(u"Kitchen"_s,
                                  {.source = u"Queue"_s,
                                   .title = u"So What"_s,
                                   .artist = u"Miles Davis"_s,
                                   .album = u"Kind of Blue"_s,
                                   .duration = 562s,
                                   .position = 61s,
                                   .artURI = u"/getaa?s=1"_s},
                                  u"file:///cache/art/a.png"_s);
    feed.volume = 35;
    feed.controls = {
        .canPlay = true, .canPause = true, .canGoNext = true, .canGoPrevious = false, .canShuffle = true};
    feed.loop = LoopStatus::playlist;
    feed.shuffle = true;
    feed.position = 61s;
    return feed;
}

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
            playerProperties(nowPlayingProperties(row.state, feedFor(row.title, row.transport)));
        EXPECT_EQ(properties.value(u"PlaybackStatus"_s).toString(), row.status) << row.name;
        const QVariantMap metadata = properties.value(u"Metadata"_s).toMap();
        if (!row.shownTitle) {
            EXPECT_TRUE(metadata.isEmpty()) << row.name;
            continue;
        }
        // With no track, only mpris:trackid and xesam:title are present; any other key, even an
        // empty one, fails this.
        EXPECT_EQ(metadata.keys(), (QStringList{u"mpris:trackid"_s, u"xesam:title"_s})) << row.name;
        EXPECT_EQ(metadata.value(u"xesam:title"_s).toString(), *row.shownTitle) << row.name;
        const QVariant trackID = metadata.value(u"mpris:trackid"_s);
        ASSERT_EQ(trackID.metaType(), QMetaType::fromType<QDBusObjectPath>()) << row.name;
        // The track id must be a non-empty object path, not a string, or hosts drop the map.
        EXPECT_FALSE(trackID.value<QDBusObjectPath>().path().isEmpty()) << row.name;
    }
}

// Hosts read each key in the type MPRIS gives it and drop a key (or the whole map) of another type.
TEST(MPRISProperties, EachMetadataKeyHasItsMPRISType) {
    const QVariantMap metadata = playerProperties(nowPlayingProperties(MediaKeysState::enabled, everything()))
                                     .value(u"Metadata"_s)
                                     .toMap();
    EXPECT_EQ(metadata.value(u"mpris:trackid"_s).metaType(), QMetaType::fromType<QDBusObjectPath>());
    EXPECT_EQ(metadata.value(u"xesam:title"_s), QVariant(u"So What"_s));
    EXPECT_EQ(metadata.value(u"xesam:artist"_s), QVariant(QStringList{u"Miles Davis"_s}));
    EXPECT_EQ(metadata.value(u"xesam:album"_s), QVariant(u"Kind of Blue"_s));
    // 562 s becomes 562,000,000 µs, and the next line pins it as a 64-bit integer rather than any
    // other numeric type.
    EXPECT_EQ(metadata.value(u"mpris:length"_s), QVariant(qint64(562'000'000)));
    EXPECT_EQ(metadata.value(u"mpris:length"_s).metaType(), QMetaType::fromType<qint64>());
    EXPECT_EQ(metadata.value(u"mpris:artUrl"_s), QVariant(u"file:///cache/art/a.png"_s));
    // Six keys: trackid, title, artist, album, length and artUrl, so nothing else leaks in.
    EXPECT_EQ(metadata.size(), 6);
}

TEST(MPRISProperties, VolumeLoopShuffleCommandsAndPositionFollowTheFeed) {
    struct Row {
        const char* name;
        std::function<void(MediaKeysFeed&)> change;
        QString property;
        QVariant value;
    };
    const std::vector<Row> rows = {
        {"the volume on the desktop's scale", {}, u"Volume"_s, QVariant(0.35)},
        {"a volume not known reads as silence", [](auto& f) { f.volume.reset(); }, u"Volume"_s,
         QVariant(0.0)},
        {"repeat of the queue", {}, u"LoopStatus"_s, QVariant(u"Playlist"_s)},
        {"repeat of one track", [](auto& f) { f.loop = LoopStatus::track; }, u"LoopStatus"_s,
         QVariant(u"Track"_s)},
        {"no repeat", [](auto& f) { f.loop = LoopStatus::none; }, u"LoopStatus"_s, QVariant(u"None"_s)},
        {"shuffle on", {}, u"Shuffle"_s, QVariant(true)},
        {"shuffle off", [](auto& f) { f.shuffle = false; }, u"Shuffle"_s, QVariant(false)},
        {"next offered", {}, u"CanGoNext"_s, QVariant(true)},
        {"previous not offered", {}, u"CanGoPrevious"_s, QVariant(false)},
        {"a station cannot skip", [](auto& f) { f.controls.canGoNext = false; }, u"CanGoNext"_s,
         QVariant(false)},
        {"pause not offered", [](auto& f) { f.controls.canPause = false; }, u"CanPause"_s, QVariant(false)},
        {"play not offered", [](auto& f) { f.controls.canPlay = false; }, u"CanPlay"_s, QVariant(false)},
        {"never seeks", {}, u"CanSeek"_s, QVariant(false)},
        {"always controllable", {}, u"CanControl"_s, QVariant(true)},
        {"no target: nothing offered", [](auto& f) { f.metadata.reset(); }, u"CanPlay"_s, QVariant(false)},
        {"no target: no volume", [](auto& f) { f.metadata.reset(); }, u"Volume"_s, QVariant(0.0)},
    };
    for (const auto& row : rows) {
        MediaKeysFeed feed = everything();
        if (row.change) {
            row.change(feed);
        }
        const QVariantMap properties = playerProperties(nowPlayingProperties(MediaKeysState::enabled, feed));
        EXPECT_EQ(properties.value(row.property), row.value) << row.name;
        // The type is compared on its own so that a value matching in content but of another type,
        // which a host would drop, still fails.
        EXPECT_EQ(properties.value(row.property).metaType(), row.value.metaType()) << row.name;
    }
}

// Read when a host asks, at that moment: where the track is then, in µs; nothing while disabled or without a
// target.
TEST(MPRISProperties, ThePositionIsWhereTheTrackIsWhenAsked) {
    const MediaKeysFeed feed = everything(); // playing, 61 s read at the clock's start
    const Instant readAt = feed.positionReadAt;
    // Playing, so the position advances with the clock: 61 s read at readAt plus 1.5 s gives
    // 62,500,000 µs.
    EXPECT_EQ(positionProperty(MediaKeysState::enabled, feed, readAt), 61'000'000);
    EXPECT_EQ(positionProperty(MediaKeysState::enabled, feed, readAt + 1500ms), 62'500'000);
    EXPECT_EQ(positionProperty(MediaKeysState::disabled, feed, readAt + 1500ms), 0);
    MediaKeysFeed none = feed;
    none.metadata.reset();
    // Without a target, or without a known position (next case), the answer is 0 rather than a
    // guess.
    EXPECT_EQ(positionProperty(MediaKeysState::enabled, none, readAt), 0);
    none = feed;
    none.position.reset();
    EXPECT_EQ(positionProperty(MediaKeysState::enabled, none, readAt), 0);
}

TEST(MPRISProperties, OnlyWhatDiffersIsReportedAsChangedAndThePositionNever) {
    const auto properties = [](const MediaKeysFeed& feed) {
        return nowPlayingProperties(MediaKeysState::enabled, feed);
    };
    const auto before = properties(everything());
    // Identical snapshots, and two empty ones, report nothing, so an unchanged redraw sends no
    // signal.
    EXPECT_TRUE(changedPlayerProperties(before, before).isEmpty());
    EXPECT_TRUE(changedPlayerProperties({}, {}).isEmpty());

    struct Row {
        const char* name;
        std::function<void(MediaKeysFeed&)> change;
        QStringList changed;
    };
    const std::vector<Row> rows = {
        {"paused", [](auto& f) { f.transport = TransportState::paused; }, {u"PlaybackStatus"_s}},
        {"the art arrives", [](auto& f) { f.metadata->artURL.reset(); }, {u"Metadata"_s}},
        {"another target", [](auto& f) { f.metadata = mediaMetadata(u"Den"_s, {}, {}); }, {u"Metadata"_s}},
        {"polled volume", [](auto& f) { f.volume = 36; }, {u"Volume"_s}},
        {"shuffle off", [](auto& f) { f.shuffle = false; }, {u"Shuffle"_s}},
        {"repeat one", [](auto& f) { f.loop = LoopStatus::track; }, {u"LoopStatus"_s}},
        {"a station",
         [](auto& f) { f.controls.canGoNext = f.controls.canGoPrevious = false; },
         {u"CanGoNext"_s}},
        {"live input", [](auto& f) { f.controls.canPause = false; }, {u"CanPause"_s}},
        {"nothing to play", [](auto& f) { f.controls.canPlay = false; }, {u"CanPlay"_s}},
        {"the moving position is not announced", [](auto& f) { f.position = 66s; }, {}},
    };
    for (const auto& row : rows) {
        MediaKeysFeed feed = everything();
        row.change(feed);
        const QVariantMap changed = changedPlayerProperties(before, properties(feed));
        EXPECT_EQ(changed.keys(), row.changed) << row.name;
        for (const auto& key : row.changed) {
            // Each reported value is the one the full property map gives for the new feed, so a
            // change signal never disagrees with a later Get.
            EXPECT_EQ(changed.value(key), playerProperties(properties(feed)).value(key)) << row.name;
        }
    }

    // Comparing with an empty result reports the cleared state: PlaybackStatus Stopped and
    // Metadata as a present, empty map rather than a missing key.
    const QVariantMap cleared = changedPlayerProperties(before, {});
    EXPECT_EQ(cleared.value(u"PlaybackStatus"_s).toString(), u"Stopped"_s);
    EXPECT_TRUE(cleared.value(u"Metadata"_s).toMap().isEmpty());
    EXPECT_TRUE(cleared.value(u"Metadata"_s).isValid());
}

} // namespace
} // namespace tessary
