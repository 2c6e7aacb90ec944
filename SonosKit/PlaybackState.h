// The small values a speaker reports about its playback: transport state, play mode, the current source
// (MediaInfo) and the current track (TrackInfo), with their text forms on the wire and the readers of the
// replies that carry media and track. Decisions made from them live in the playback rules (core/).
//
// Threads and ownership: plain values and pure functions, usable on any thread.
#pragma once

#include "platform/Clock.h"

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
    // Every field has an initialiser, so that a brace or designated form may leave any of them out.
    std::optional<QString> uri{};           // TrackURI
    std::optional<QString> title{};         // the title in TrackMetaData
    std::optional<QString> artist{};        // its creator
    std::optional<QString> streamContent{}; // its streamContent (radio: what the station says is on)
    std::optional<QString> album{};         // its upnp:album
    // TrackDuration; absent where the source has none (a stream, TV, line-in report "NOT_IMPLEMENTED" or
    // "0:00:00"), so that a zero length never reaches anyone who would divide by it.
    std::optional<Duration> duration{};
    std::optional<Duration> position{}; // RelTime, how far into the track; zero is a position
    // upnp:albumArtURI as the speaker wrote it: usually a path on the speaker itself ("/getaa?s=1&u=..."),
    // sometimes an absolute URL. Whoever fetches it decides whether to trust it.
    std::optional<QString> artURI{};
    bool operator==(const TrackInfo&) const = default;
};

// Read from the body of a GetMediaInfo / GetPositionInfo reply. A field is the first element of its name,
// trimmed, and absent when that is missing or blank; the title, creator and streamContent come from the
// DIDL-Lite metadata embedded in the reply, read as a document of its own. Never fails: metadata that is not
// XML only leaves its fields absent. Nothing is cleaned further; now-playing decides what is worth showing.
// TrackDuration and RelTime are read as clock texts (clockDuration).
MediaInfo mediaInfoFromReply(QStringView soapBody);
TrackInfo trackInfoFromReply(QStringView soapBody);

// "H:MM:SS" with an optional fraction ("0:03:25", "12:00:01.250") as a duration; absent for anything else,
// "NOT_IMPLEMENTED" and the empty text included. Minutes and seconds take one or two digits below 60.
std::optional<Duration> clockDuration(QStringView text);

} // namespace tessary
