// What the desktop is told from the controller's state: the left click's choice and the media-keys player.
// A fault here shows as a click that does nothing or a player naming a target that is gone.
#include "core/ControllerState.h"

#include "tests/core/Printers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

// One speaker that is its own coordinator and only member; tests make it the sole target, so an
// active id either names it or names nothing.
const Target kKitchen{.id = u"speaker:K"_s,
                      .kind = TargetKind::speaker,
                      .label = u"Kitchen"_s,
                      .ip = u"127.0.0.3"_s,
                      .coordinatorIP = u"127.0.0.3"_s,
                      .coordinatorUUID = u"K"_s,
                      .memberIPs = {u"127.0.0.3"_s}};

// Capabilities with the action list known and only play and pause set; every other flag keeps its
// default.
PlaybackCapabilities canPlayAndPause() {
    PlaybackCapabilities playback;
    playback.actionsKnown = true;
    playback.canPlay = true;
    playback.canPause = true;
    return playback;
}

TEST(ControllerState, TheLeftClickPlaysOrPausesOnlyForAnActiveTargetThatOffersIt) {
    struct Row {
        const char* name;
        std::optional<QString> active;
        PlaybackCapabilities playback;
        TransportState transport;
        bool possible;
    };
    // Known actions offering only stop: with the transport stopped, the toggle has no direction it
    // may take, so that row expects false.
    PlaybackCapabilities stopOnly;
    stopOnly.actionsKnown = true;
    stopOnly.canStop = true;
    const std::vector<Row> rows = {
        {"active, paused, can play", kKitchen.id, canPlayAndPause(), TransportState::paused, true},
        {"active, playing, can pause", kKitchen.id, canPlayAndPause(), TransportState::playing, true},
        {"no active target", std::nullopt, canPlayAndPause(), TransportState::paused, false},
        {"the active id is no longer a target", u"speaker:gone"_s, canPlayAndPause(), TransportState::paused,
         false},
        {"actions not known: the toggle still plays", kKitchen.id, PlaybackCapabilities::none(),
         TransportState::unknown, true},
        {"stopped, can only stop", kKitchen.id, stopOnly, TransportState::stopped, false},
    };
    for (const auto& row : rows) {
        // A fresh state for each row keeps one row's fields from leaking into the next.
        ControllerState state;
        state.targets = {kKitchen};
        state.activeTargetID = row.active;
        state.playback = row.playback;
        state.transport = row.transport;
        EXPECT_EQ(playPausePossible(state), row.possible) << row.name;
        // statusFeed must carry the same verdict as playPausePossible; the instant passed is
        // arbitrary for this check.
        EXPECT_EQ(statusFeed(state, Instant(0s)).playPausePossible, row.possible) << row.name;
    }
}

TEST(ControllerState, TheMediaKeysPlayerNamesTheActiveTargetAndFollowsTheSetting) {
    ControllerState state;
    state.targets = {kKitchen};
    state.transport = TransportState::playing;
    state.volume = 35;
    // With no active target, every field but enabled and transport must equal its default. That
    // includes volume and metadata, so the volume of 35 is not passed on, and enabled reflects the
    // setting's default of on.
    EXPECT_EQ(mediaKeysFeed(state), (MediaKeysFeed{.enabled = true, .transport = TransportState::playing}))
        << "without a target nothing but the status is shown";
    state.activeTargetID = kKitchen.id;
    // With the setting off, enabled goes false but the metadata is still built. Its title is the
    // target's label because nowPlaying is empty.
    state.settings.mediaKeys = false;
    const MediaKeysFeed off = mediaKeysFeed(state);
    EXPECT_FALSE(off.enabled);
    ASSERT_TRUE(off.metadata);
    EXPECT_EQ(off.metadata->title, u"Kitchen"_s);
    // An id that names no target drops both the metadata and the volume, although state.volume
    // still holds 35.
    state.activeTargetID = u"speaker:gone"_s;
    EXPECT_EQ(mediaKeysFeed(state).metadata, std::nullopt);
    EXPECT_EQ(mediaKeysFeed(state).volume, std::nullopt) << "a gone target's volume is no one's";
}

// The feed is where the player's values meet: a field taken from the wrong part of the state shows here.
TEST(ControllerState, TheMediaKeysPlayerShowsTheTrackItsArtVolumeModeAndPosition) {
    ControllerState state;
    state.targets = {kKitchen};
    state.activeTargetID = kKitchen.id;
    state.transport = TransportState::paused;
    state.volume = 35;
    state.playback = canPlayAndPause();
    state.playback.isQueue = true;
    state.playback.playMode = PlayMode::shuffle;
    state.nowPlaying = {.source = u"Queue"_s,
                        .title = u"So What"_s,
                        .artist = u"Miles Davis"_s,
                        .album = u"Kind of Blue"_s,
                        .duration = 562s,
                        .position = 61s,
                        .artURI = u"/getaa?s=1"_s};
    state.artFileURL = u"file:///cache/art/a.png"_s;

    const MediaKeysFeed feed = mediaKeysFeed(state);
    ASSERT_TRUE(feed.metadata);
    // The feed's metadata must equal what mediaMetadata builds from the label, the now-playing
    // fields and the cached art URL, so every field of it comes from that one call.
    EXPECT_EQ(*feed.metadata, *mediaMetadata(u"Kitchen"_s, state.nowPlaying, state.artFileURL));
    EXPECT_EQ(feed.metadata->artURL, state.artFileURL);
    EXPECT_EQ(feed.transport, TransportState::paused);
    EXPECT_EQ(feed.volume, 35);
    EXPECT_EQ(feed.controls, mediaControls(state.playback));
    // canShuffle holds because the source is a queue with a known mode. canGoNext is false because
    // canPlayAndPause sets no next.
    EXPECT_TRUE(feed.controls.canShuffle);
    EXPECT_FALSE(feed.controls.canGoNext);
    // The shuffle play mode maps to a playlist loop with shuffle on, as MediaPlayMode below pins.
    EXPECT_EQ(feed.loop, LoopStatus::playlist);
    EXPECT_TRUE(feed.shuffle);
    EXPECT_EQ(feed.position, Duration(61s));
    // positionReadAt must equal the state's read time, so trackPosition can later extrapolate from
    // when the poll read the position.
    EXPECT_EQ(feed.positionReadAt, state.nowPlayingReadAt);
    // statusFeed embeds the very same media-keys feed, so the two paths cannot disagree.
    EXPECT_EQ(statusFeed(state, Instant(0s)).mediaKeys, feed);

    // The next poll moves the position only; the metadata stays that of the same track.
    ControllerState later = state;
    later.nowPlaying.position = 66s;
    // Only the position differs between the two states, so equal metadata shows that neither the
    // track id nor any other metadata field depends on it.
    EXPECT_EQ(mediaKeysFeed(later).metadata, feed.metadata);
    EXPECT_EQ(mediaKeysFeed(later).position, Duration(66s));
}

// Between two polls the position moves on by itself while the target plays, and only then.
TEST(ControllerState, TheTrackPositionMovesOnWhilePlayingUpToTheTracksEnd) {
    const Instant readAt(100s);
    struct Row {
        const char* name;
        TransportState transport;
        std::optional<Duration> read;
        std::optional<Duration> length;
        Duration since;
        std::optional<Duration> expected;
    };
    // First row: read at 61 s, 2.5 s later while playing gives 63.5 s. The end row: 335 s plus 10
    // s would be 345 s and is clamped to the 337 s length. A negative elapsed time returns the
    // read position rather than an earlier one.
    const std::vector<Row> rows = {
        {"playing moves on", TransportState::playing, 61s, 337s, 2500ms, 63500ms},
        {"paused stays", TransportState::paused, 61s, 337s, 2500ms, 61s},
        {"stopped stays", TransportState::stopped, 61s, 337s, 2500ms, 61s},
        {"never past the end", TransportState::playing, 335s, 337s, 10s, 337s},
        {"a stream without a length moves on", TransportState::playing, 61s, std::nullopt, 10s, 71s},
        {"none read, none shown", TransportState::playing, std::nullopt, 337s, 10s, std::nullopt},
        {"asked before it was read: no time runs backwards", TransportState::playing, 61s, std::nullopt, -1s,
         61s},
    };
    for (const auto& row : rows) {
        MediaKeysFeed feed{.transport = row.transport, .position = row.read, .positionReadAt = readAt};
        // The length reaches trackPosition only through the feed's metadata, so each row builds
        // metadata with its own duration. A missing duration leaves the position unbounded.
        feed.metadata = mediaMetadata(u"Kitchen"_s, {.title = u"T"_s, .duration = row.length}, std::nullopt);
        EXPECT_EQ(trackPosition(feed, readAt + row.since), row.expected) << row.name;
    }
}

} // namespace
} // namespace tessary
