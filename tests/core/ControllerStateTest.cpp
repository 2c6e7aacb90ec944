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

const Target kKitchen{.id = u"speaker:K"_s,
                      .kind = TargetKind::speaker,
                      .label = u"Kitchen"_s,
                      .ip = u"127.0.0.3"_s,
                      .coordinatorIP = u"127.0.0.3"_s,
                      .coordinatorUUID = u"K"_s,
                      .memberIPs = {u"127.0.0.3"_s}};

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
        ControllerState state;
        state.targets = {kKitchen};
        state.activeTargetID = row.active;
        state.playback = row.playback;
        state.transport = row.transport;
        EXPECT_EQ(playPausePossible(state), row.possible) << row.name;
        EXPECT_EQ(statusFeed(state, Instant(0s)).playPausePossible, row.possible) << row.name;
    }
}

TEST(ControllerState, TheMediaKeysPlayerNamesTheActiveTargetAndFollowsTheSetting) {
    ControllerState state;
    state.targets = {kKitchen};
    state.transport = TransportState::playing;
    EXPECT_EQ(mediaKeysFeed(state),
              (MediaKeysFeed{.enabled = true, .label = std::nullopt, .transport = TransportState::playing}));
    state.activeTargetID = kKitchen.id;
    state.settings.mediaKeys = false;
    EXPECT_EQ(mediaKeysFeed(state),
              (MediaKeysFeed{.enabled = false, .label = u"Kitchen"_s, .transport = TransportState::playing}));
    state.activeTargetID = u"speaker:gone"_s;
    EXPECT_EQ(mediaKeysFeed(state).label, std::nullopt);
}

} // namespace
} // namespace tessary
