/*
 * Derives what the desktop shows from one ControllerState: the active target, the status icon, the
 * menu snapshot, the title text, the media-keys feed and the status feed that bundles them. Each
 * function reads the state through a const reference and never changes it. Display values that
 * expire are not cleared; each reader compares their deadlines with the `now` it is given.
 * statusFeed builds its feed by calling statusTitleText, playPausePossible and mediaKeysFeed, and
 * each of those finds the active target again by a linear search.
 */
#include "core/ControllerState.h"

#include <algorithm>

namespace tessary {

// An id set but matching no target yields null, the same as no id.
const Target* activeTarget(const ControllerState& state) {
    if (!state.activeTargetID) {
        return nullptr;
    }
    const auto found = std::find_if(state.targets.begin(), state.targets.end(),
                                    [&](const Target& target) { return target.id == *state.activeTargetID; });
    return found == state.targets.end() ? nullptr : &*found;
}

bool playPausePossible(const ControllerState& state) {
    // A left click needs both a target that resolves and a command for the current transport.
    return activeTarget(state) != nullptr && state.playback.playPauseCommand(state.transport).has_value();
}

StatusIcon currentIcon(const ControllerState& state) {
    // hasTarget looks only at whether an id is set, not at whether activeTarget resolves it.
    return statusIcon({.transport = state.transport,
                       .hasTarget = state.activeTargetID.has_value(),
                       .hasSpeakers = !state.targets.empty(),
                       .connectionLost = state.health.connectionLost(),
                       .previous = state.icon});
}

std::optional<Instant> nextExpiry(const ControllerState& state, Instant now) {
    std::optional<Instant> next;
    // Only deadlines still ahead of `now` count: a volume shown until now+1s and a message until
    // now+3s give now+1s, and with both past the result is absent.
    for (const auto& deadline :
         {state.volumeShownUntil,
          state.transientMessage ? std::optional(state.transientMessage->until) : std::optional<Instant>()}) {
        if (deadline && *deadline > now && (!next || *deadline < *next)) {
            next = deadline;
        }
    }
    return next;
}

MenuSnapshot menuSnapshot(const ControllerState& state, bool launchAtLogin) {
    // Connection loss is read from the poll health when the snapshot is taken.
    return {
        .transport = state.transport,
        .targets = state.targets,
        .activeTargetID = state.activeTargetID,
        .favorites = state.favorites,
        .volume = state.volume,
        .muted = state.muted,
        .settings = state.settings,
        .launchAtLogin = launchAtLogin,
        .connectionLost = state.health.connectionLost(),
        .playback = state.playback,
    };
}

QString statusTitleText(const ControllerState& state, Instant now) {
    const Target* active = activeTarget(state);
    const auto& message = state.transientMessage;
    // Expired volume and message deadlines are left out of the title by comparing them with `now`.
    return statusTitle({
        .transport = state.transport,
        .targetLabel = active ? std::optional(active->label) : std::nullopt,
        .volume = state.volume,
        .settings = state.settings,
        .volumeShown = state.volumeShownUntil && *state.volumeShownUntil > now,
        .transient = message && message->until > now ? std::optional(message->text) : std::nullopt,
        .nowPlaying = state.nowPlaying,
    });
}

MediaKeysFeed mediaKeysFeed(const ControllerState& state) {
    const Target* active = activeTarget(state);
    if (!active) {
        // Without an active target only the enabled flag and transport are filled in, so metadata
        // stays absent.
        return {.enabled = state.settings.mediaKeys, .transport = state.transport};
    }
    const PlaybackCapabilities& playback = state.playback;
    return {.enabled = state.settings.mediaKeys,
            .transport = state.transport,
            .metadata = mediaMetadata(active->label, state.nowPlaying, state.artFileURL),
            .volume = state.volume,
            .controls = mediaControls(playback),
            .loop = loopStatus(playback.playMode),
            .shuffle = shuffleOn(playback.playMode),
            .position = state.nowPlaying.position,
            .positionReadAt = state.nowPlayingReadAt};
}

std::optional<Duration> trackPosition(const MediaKeysFeed& feed, Instant now) {
    if (!feed.position) {
        return std::nullopt;
    }
    Duration position = *feed.position;
    // The position moves on only while playing, and only when `now` is after the read: 40 s read 5
    // s ago gives 45 s.
    if (feed.transport == TransportState::playing && now > feed.positionReadAt) {
        position += now - feed.positionReadAt;
    }
    // A known track length caps it: 45 s on a 42 s track gives 42 s.
    if (feed.metadata && feed.metadata->lengthMicroseconds) {
        position =
            std::min<Duration>(position, std::chrono::microseconds(*feed.metadata->lengthMicroseconds));
    }
    // A negative reported position comes out as zero.
    return std::max(position, Duration::zero());
}

StatusFeed statusFeed(const ControllerState& state, Instant now) {
    return {.icon = state.icon,
            .title = statusTitleText(state, now),
            .playPausePossible = playPausePossible(state),
            .message = state.transientMessage,
            .mediaKeys = mediaKeysFeed(state)};
}

} // namespace tessary
