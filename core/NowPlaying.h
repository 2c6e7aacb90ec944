// NowPlaying: the clean, displayable source, title and artist of what the active target plays, derived from
// the speaker's media and track information, which are full of placeholders and internal codes. Pure
// functions over values; the controller calls them on the main thread after each poll.
#pragma once

#include "SonosKit/PlaybackState.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace tessary {

struct Settings;

struct NowPlaying {
    // Initialised, so that a brace or designated form may leave any field out.
    std::optional<QString> source{}; // TV, Line-In, a station, a streaming service
    std::optional<QString> title{};
    std::optional<QString> artist{};
    std::optional<QString> album{};
    std::optional<Duration> duration{}; // the track's length; absent for streams and live inputs
    std::optional<Duration> position{}; // how far into the track, as of the poll that read it
    // The art as the speaker named it (a path on the speaker or a URL), trimmed but otherwise raw: the art
    // cache decides whether it may be fetched. Kept apart from the display texts, which drop URLs.
    std::optional<QString> artURI{};

    // Nothing known: before the first poll and after the target changes.
    static NowPlaying none() { return {}; }

    bool operator==(const NowPlaying&) const = default;
};

// A raw value as display text: trimmed, and absent when empty, "NOT_IMPLEMENTED", or an internal code or URL
// (starting "ZPSTR_", "RINCON_", "x-", "http://", "https://", "aac:" or "hls-radio:").
std::optional<QString> cleanDisplayText(const std::optional<QString>& text);

// The texts follow the rules above; the album is cleaned like the title (dropped when it only repeats the
// source); duration, position and art URI come from the track as they are.
NowPlaying nowPlaying(const std::optional<MediaInfo>& media, const std::optional<TrackInfo>& track);

// Whether the poll must fetch the track information: the title or artist is shown, the media keys' player is
// on (the desktop shows the track whatever the title shows), or the source is shown and the speaker plays its
// queue (whose source only the track URI tells).
bool needsTrackInfo(const Settings& settings, const std::optional<QString>& mediaURI);

} // namespace tessary
