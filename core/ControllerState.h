// ControllerState: everything the controller lets the desktop see, as one value. The controller changes it
// and then tells the shell; the menu, the status item, the notifications and the media-keys player are all
// drawn from it through the pure functions below, so two readers never disagree about what is shown.
// A plain value, used on the main thread.
#pragma once

#include "SonosKit/Favorites.h"
#include "SonosKit/PlaybackState.h"
#include "core/MediaMetadata.h"
#include "core/MenuModel.h"
#include "core/NowPlaying.h"
#include "core/PlaybackCapabilities.h"
#include "core/PollSchedule.h"
#include "core/Settings.h"
#include "core/StatusTitle.h"
#include "core/Targets.h"
#include "platform/Clock.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace tessary {

// How long a volume change and a transient message stay in the title.
inline constexpr Duration kDisplayTime = std::chrono::seconds(3);

// A message that replaces the status title until `until`; the controller's are all failure messages.
struct TransientMessage {
    QString text;
    Instant until;

    bool operator==(const TransientMessage&) const = default;
};

struct ControllerState {
    std::vector<Target> targets; // sorted
    std::optional<QString> activeTargetID;
    // Of the active target, as last polled or as a command predicted it.
    TransportState transport = TransportState::unknown;
    std::optional<int> volume; // 0-100; absent while not known
    bool muted = false;
    PlaybackCapabilities playback = PlaybackCapabilities::none();
    NowPlaying nowPlaying = NowPlaying::none();
    // When the speaker reported nowPlaying's position: the position moves on from there while it plays.
    Instant nowPlayingReadAt{};
    // The picture nowPlaying.artURI names, as a file:// URL in the art cache; absent until it is there.
    std::optional<QString> artFileURL;
    QList<Favorite> favorites; // the active target's
    Settings settings;
    PollHealth health;
    StatusIcon icon = StatusIcon::disconnected;
    // Expired values stay in place; readers compare them with the time they draw at.
    std::optional<TransientMessage> transientMessage;
    std::optional<Instant> volumeShownUntil;

    bool operator==(const ControllerState&) const = default;
};

// The active target, or null when none is active (or its id is no longer a target).
const Target* activeTarget(const ControllerState& state);

// Whether a left click plays, pauses or stops the active target now; when not, it opens the menu.
bool playPausePossible(const ControllerState& state);

// The icon for the state as it is now; `state.icon` is the one shown until now.
StatusIcon currentIcon(const ControllerState& state);

// The earliest display value still running at `now` (volume shown, transient message), when one is.
std::optional<Instant> nextExpiry(const ControllerState& state, Instant now);

// What the menu shows. Launch at login is the autostart file's state, read by the caller.
MenuSnapshot menuSnapshot(const ControllerState& state, bool launchAtLogin);

// The text beside the icon at `now`: expired display values are left out.
QString statusTitleText(const ControllerState& state, Instant now);

// What the media-keys player publishes, and whether it should be on the bus at all.
struct MediaKeysFeed {
    bool enabled = true;
    TransportState transport = TransportState::unknown;
    // Initialised, so that a designated form may leave any field out.
    std::optional<MediaMetadata> metadata{}; // absent without an active target: the player shows no entry
    std::optional<int> volume{};             // 0-100; absent while not known
    MediaControls controls{};
    LoopStatus loop = LoopStatus::none;
    bool shuffle = false;
    // How far into the track, as of positionReadAt. Moves every poll; hosts read it when they want it.
    std::optional<Duration> position{};
    Instant positionReadAt{};

    bool operator==(const MediaKeysFeed&) const = default;
};

MediaKeysFeed mediaKeysFeed(const ControllerState& state);

// How far into the track the target is at `now`: the position read, moved on by the time since then while
// it plays, never past the track's end; absent when none was read.
std::optional<Duration> trackPosition(const MediaKeysFeed& feed, Instant now);

// Everything the status item and its companions show, read at one instant.
struct StatusFeed {
    StatusIcon icon = StatusIcon::disconnected;
    QString title;
    bool playPausePossible = false;
    std::optional<TransientMessage> message; // as set, expired or not: the notifier compares it itself
    MediaKeysFeed mediaKeys;

    bool operator==(const StatusFeed&) const = default;
};

StatusFeed statusFeed(const ControllerState& state, Instant now);

} // namespace tessary
