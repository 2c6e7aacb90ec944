// What the media-keys player publishes on the session bus, as values: the controller's media-keys feed turned
// into the MPRIS 2 properties of the root and player interfaces, and the subset that changed between two
// states (hosts cache properties and only learn of changes through PropertiesChanged). Pure functions; the
// bus wiring is MediaKeys.
#pragma once

#include "SonosKit/PlaybackState.h"
#include "core/ControllerState.h"
#include "core/MediaMetadata.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace tessary {

// Whether the media keys are switched on; while off nothing is published as playing.
enum class MediaKeysState { disabled, enabled };

// The player's PlaybackStatus.
enum class PlaybackStatus { playing, paused, stopped };

// Every player property that follows the controller; the rest the player publishes is constant.
struct NowPlayingProperties {
    PlaybackStatus status = PlaybackStatus::stopped;
    std::optional<MediaMetadata> metadata{}; // absent: an empty Metadata, no entry to show
    double volume = 0.0;                     // also while the volume is not known
    MediaControls controls{};                // nothing offered without a target
    LoopStatus loop = LoopStatus::none;
    bool shuffle = false;

    bool operator==(const NowPlayingProperties&) const = default;
};

// A transport that is neither playing nor paused counts as stopped.
PlaybackStatus playbackStatus(TransportState transport);

// The text on the bus: "Playing", "Paused" or "Stopped".
QString playbackStatusText(PlaybackStatus status);

// What to publish for the controller's feed: nothing while disabled.
NowPlayingProperties nowPlayingProperties(MediaKeysState state, const MediaKeysFeed& feed);

// The Position property at `now`, in µs: where the track is (see trackPosition), 0 when not known or
// disabled. Never announced: MPRIS leaves hosts to read it when they want it.
qint64 positionProperty(MediaKeysState state, const MediaKeysFeed& feed, Instant now);

// The Metadata map: the keys that have a value, in their MPRIS types (mpris:trackid an object path,
// xesam:artist a list of strings, mpris:length a 64-bit integer); empty for no metadata.
QVariantMap metadataMap(const std::optional<MediaMetadata>& metadata);

// The root interface's properties: an identity, no window to raise, no quitting, no track list, no URIs.
QVariantMap rootProperties();

// Every property of the player interface that is kept as a value, as GetAll answers; Position is read when
// asked (positionProperty).
QVariantMap playerProperties(const NowPlayingProperties& nowPlaying);

// The player properties whose value differs between the two states; empty when nothing changed.
QVariantMap changedPlayerProperties(const NowPlayingProperties& before, const NowPlayingProperties& after);

} // namespace tessary
