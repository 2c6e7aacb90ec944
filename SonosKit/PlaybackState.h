// The small values a speaker reports about its playback: transport state, play mode, the current source
// (MediaInfo) and the current track (TrackInfo), with their text forms on the wire and the readers of the
// replies that carry media and track. Decisions made from them live in the playback rules (core/).
//
// Threads and ownership: plain values and pure functions, usable on any thread.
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

// Read from the body of a GetMediaInfo / GetPositionInfo reply. A field is the first element of its name,
// trimmed, and absent when that is missing or blank; the title, creator and streamContent come from the
// DIDL-Lite metadata embedded in the reply, read as a document of its own. Never fails: metadata that is not
// XML only leaves its fields absent. Nothing is cleaned further; now-playing decides what is worth showing.
MediaInfo mediaInfoFromReply(QStringView soapBody);
TrackInfo trackInfoFromReply(QStringView soapBody);

} // namespace tessary
