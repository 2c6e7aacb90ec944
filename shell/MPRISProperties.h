// What the media-keys player publishes on the session bus, as values: the controller's active target and
// transport state turned into the MPRIS 2 properties of the root and player interfaces, and the subset that
// changed between two states (hosts cache properties and only learn of changes through PropertiesChanged).
// Pure functions; the bus wiring is MediaKeys.
#pragma once

#include "SonosKit/PlaybackState.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace tessary {

// Whether the media keys are switched on; while off nothing is published as playing.
enum class MediaKeysState { disabled, enabled };

// The player's PlaybackStatus.
enum class PlaybackStatus { playing, paused, stopped };

// The two properties that follow the controller; everything else the player publishes is constant.
struct NowPlayingProperties {
    PlaybackStatus status = PlaybackStatus::stopped;
    std::optional<QString> title; // the active target's label; absent: no metadata at all

    bool operator==(const NowPlayingProperties&) const = default;
};

// A transport that is neither playing nor paused counts as stopped.
PlaybackStatus playbackStatus(TransportState transport);

// The text on the bus: "Playing", "Paused" or "Stopped".
QString playbackStatusText(PlaybackStatus status);

// What to publish for the active target's label (absent without one) and its transport state.
NowPlayingProperties nowPlayingProperties(MediaKeysState state, const std::optional<QString>& title,
                                          TransportState transport);

// The root interface's properties: an identity, no window to raise, no quitting, no track list, no URIs.
QVariantMap rootProperties();

// Every property of the player interface, as GetAll answers.
QVariantMap playerProperties(const NowPlayingProperties& nowPlaying);

// The player properties whose value differs between the two states; empty when nothing changed.
QVariantMap changedPlayerProperties(const NowPlayingProperties& before, const NowPlayingProperties& after);

} // namespace tessary
