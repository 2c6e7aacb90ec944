// MediaMetadata: what the desktop's media controls show and may do for the active target, as plain values:
// the track's metadata (title, artist, album, length, art, a track id that changes with the track), the
// volume in the desktop's 0.0-1.0 scale, loop and shuffle read from the play mode, and which commands are
// offered. Pure functions, used on the main thread; putting the values on the bus is the shell's business.
#pragma once

#include "SonosKit/PlaybackState.h"
#include "core/NowPlaying.h"
#include "core/PlaybackCapabilities.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tessary {

// One entry per key the desktop reads; an absent field is a key left out, never an empty value.
struct MediaMetadata {
    QString trackID;               // mpris:trackid, an object path; another track, another path
    QString title;                 // xesam:title
    std::optional<QString> artist; // xesam:artist, a list of this one name on the bus; else the label
    std::optional<QString> album;  // xesam:album
    std::optional<std::int64_t> lengthMicroseconds; // mpris:length
    std::optional<QString> artURL;                  // mpris:artUrl, a file:// URL of the cached picture

    bool operator==(const MediaMetadata&) const = default;
};

// The metadata of what the target plays: the title is the track's, else the source's, else the target's
// label; the artist is the track's, else the target's label (unless that is the title already). Absent
// without a target, so that no player entry shows at all. `artFileURL` is the art cache's answer for the
// track's art URI. The position is left out on purpose: it moves every poll and the metadata must only change
// with the track.
std::optional<MediaMetadata> mediaMetadata(const std::optional<QString>& targetLabel,
                                           const NowPlaying& nowPlaying,
                                           const std::optional<QString>& artFileURL);

// The desktop's volume (0.0-1.0, writable to any double) to the speaker's 0-100: rounded to the nearest
// step, halves away from zero, clamped; absent for NaN, which names no volume.
std::optional<int> speakerVolume(double desktopVolume);
// The speaker's 0-100 (clamped) as the desktop's 0.0-1.0.
double desktopVolume(int speakerVolume);

// The play mode's repeat half as the desktop names it; no known mode repeats nothing.
enum class LoopStatus { none, track, playlist };
LoopStatus loopStatus(std::optional<PlayMode> mode);
// The bus text: "None", "Track" or "Playlist".
QString loopStatusText(LoopStatus status);
// The play mode's shuffle half; no known mode is no shuffle.
bool shuffleOn(std::optional<PlayMode> mode);

struct MediaControls {
    bool canPlay = false;
    bool canPause = false;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canShuffle = false; // Shuffle may be written

    bool operator==(const MediaControls&) const = default;
};

// What the controls offer for the target's capabilities; nothing without a target (absent). While the
// actions are not known yet every transport command is offered and the controller judges the key when it
// arrives, as before.
MediaControls mediaControls(const std::optional<PlaybackCapabilities>& capabilities);

} // namespace tessary
