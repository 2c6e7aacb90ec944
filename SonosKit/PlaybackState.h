// The small values a speaker reports about its playback: transport state, play mode, the current source
// (MediaInfo) and the current track (TrackInfo), with their text forms on the wire. Decisions made from them
// live in the playback rules (core/); reading them from replies lives with the speaker client.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace tessary {

enum class TransportState { playing, paused, stopped, transitioning, unknown };

enum class PlayMode { normal, repeatAll, repeatOne, shuffleNoRepeat, shuffle, shuffleRepeatOne };

inline constexpr std::array<PlayMode, 6> kAllPlayModes = {PlayMode::normal,    PlayMode::repeatAll,
                                                          PlayMode::repeatOne, PlayMode::shuffleNoRepeat,
                                                          PlayMode::shuffle,   PlayMode::shuffleRepeatOne};

// The raw wire texts. Matching is exact: no trimming, no case folding ("paused_playback" is no state).
QString rawValue(TransportState state);
std::optional<TransportState> transportStateFromRaw(QStringView raw);
QString rawValue(PlayMode mode);
std::optional<PlayMode> playModeFromRaw(QStringView raw);

// What the speaker plays as its source. An absent field differs from an empty text.
struct MediaInfo {
    std::optional<QString> uri;   // CurrentURI
    std::optional<QString> title; // the title in CurrentURIMetaData
    bool operator==(const MediaInfo&) const = default;
};

// The current track.
struct TrackInfo {
    std::optional<QString> uri;           // TrackURI
    std::optional<QString> title;         // the title in TrackMetaData
    std::optional<QString> artist;        // its creator
    std::optional<QString> streamContent; // its streamContent (radio: what the station says is on)
    bool operator==(const TrackInfo&) const = default;
};

} // namespace tessary
