// PlaybackCapabilities: what the active target can do right now (its current transport actions), its play
// mode and whether it plays its queue, folded into one value; and the decisions made from it: the single
// command a play/pause toggle sends, whether shuffle is offered, how shuffle changes the play mode, and the
// message shown when a command fails. Pure values and functions, used on the main thread.
#pragma once

#include "SonosKit/PlaybackState.h"
#include "SonosKit/SonosError.h"

#include <QSet>
#include <QString>

#include <optional>

namespace tessary {

// The play/pause toggle only ever picks play, pause or stop.
enum class TransportCommand { play, pause, stop, next, previous };

struct PlaybackCapabilities {
    bool canNext = false;
    bool canPrevious = false;
    bool canPlay = false;
    bool canPause = false;
    bool canStop = false;
    // The transport actions were obtained at all; when false the five flags above say nothing.
    bool actionsKnown = false;
    std::optional<PlayMode> playMode;
    bool isQueue = false; // the current media is the speaker's queue

    // Nothing known: before the first poll and after a target change.
    static PlaybackCapabilities none() { return {}; }

    // From the speaker's answers. Action names match exactly ("play" is not "Play").
    static PlaybackCapabilities from(const std::optional<QSet<QString>>& actions,
                                     std::optional<PlayMode> playMode,
                                     const std::optional<QString>& sourceURI);

    // The command a play/pause toggle sends in `state`; absent when the speaker offers none that fits.
    std::optional<TransportCommand> playPauseCommand(TransportState state) const;
    // Shuffle is offered only for queue playback with a known play mode.
    bool showsShuffle() const { return isQueue && playMode.has_value(); }

    bool operator==(const PlaybackCapabilities&) const = default;
};

enum class Shuffle { off, on };

// The play modes pair up as normal/shuffleNoRepeat, repeatAll/shuffle, repeatOne/shuffleRepeatOne.
bool isShuffle(PlayMode mode);
PlayMode shuffleToggled(PlayMode mode);
PlayMode withShuffle(PlayMode mode, Shuffle shuffle);

// The brief message shown when a command to a target fails: a UPnP fault means the speaker refused,
// everything else that it could not be reached.
QString actionFailureMessage(const SonosError& error, const QString& targetLabel);
QString actionFailureMessage(const SonosFailure& failure, const QString& targetLabel);

} // namespace tessary
