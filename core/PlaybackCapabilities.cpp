/*
 * Derives what the active target can do from the speaker's answers and makes the decisions that
 * depend on it. from sets the five action flags only when an action set was read. playPauseCommand
 * trusts those flags, or guesses from the transport state without them. The shuffle helpers move
 * between paired play modes, and the failure messages reduce every error to either refused or
 * unreachable.
 */
#include "core/PlaybackCapabilities.h"

using namespace Qt::Literals::StringLiterals;

namespace tessary {

PlaybackCapabilities PlaybackCapabilities::from(const std::optional<QSet<QString>>& actions,
                                                std::optional<PlayMode> playMode,
                                                const std::optional<QString>& sourceURI) {
    PlaybackCapabilities result;
    if (actions) {
        result.canNext = actions->contains(u"Next"_s);
        result.canPrevious = actions->contains(u"Previous"_s);
        result.canPlay = actions->contains(u"Play"_s);
        result.canPause = actions->contains(u"Pause"_s);
        result.canStop = actions->contains(u"Stop"_s);
        result.actionsKnown = true;
    }
    result.playMode = playMode;
    result.isQueue = sourceURI && sourceURI->startsWith(u"x-rincon-queue:");
    return result;
}

// Without known actions a toggle is always offered. With them, a playing target prefers pause and
// falls back to stop: a stream offering only Stop gets stop, and one offering neither gets none.
std::optional<TransportCommand> PlaybackCapabilities::playPauseCommand(TransportState state) const {
    const bool playing = state == TransportState::playing;
    if (!actionsKnown) {
        return playing ? TransportCommand::pause : TransportCommand::play;
    }
    if (!playing) {
        return canPlay ? std::optional(TransportCommand::play) : std::nullopt;
    }
    if (canPause) {
        return TransportCommand::pause;
    }
    if (canStop) {
        return TransportCommand::stop;
    }
    return std::nullopt;
}

bool isShuffle(PlayMode mode) {
    return mode == PlayMode::shuffleNoRepeat || mode == PlayMode::shuffle ||
           mode == PlayMode::shuffleRepeatOne;
}

PlayMode shuffleToggled(PlayMode mode) {
    switch (mode) {
    case PlayMode::normal:
        return PlayMode::shuffleNoRepeat;
    case PlayMode::repeatAll:
        return PlayMode::shuffle;
    case PlayMode::repeatOne:
        return PlayMode::shuffleRepeatOne;
    case PlayMode::shuffleNoRepeat:
        return PlayMode::normal;
    case PlayMode::shuffle:
        return PlayMode::repeatAll;
    case PlayMode::shuffleRepeatOne:
        return PlayMode::repeatOne;
    }
    return mode;
}

PlayMode withShuffle(PlayMode mode, Shuffle shuffle) {
    // repeatAll with Shuffle::on becomes shuffle; shuffle with Shuffle::on stays shuffle.
    return isShuffle(mode) == (shuffle == Shuffle::on) ? mode : shuffleToggled(mode);
}

QString actionFailureMessage(const SonosError& error, const QString& targetLabel) {
    if (error.kind == SonosError::Kind::upnp) {
        return u"Not available right now"_s;
    }
    return u"Couldn't reach "_s + targetLabel;
}

QString actionFailureMessage(const SonosFailure& failure, const QString& targetLabel) {
    // A cancelled request is reported as unreachable.
    if (failure.isCancelled()) {
        return actionFailureMessage(SonosError::unreachable(), targetLabel);
    }
    return actionFailureMessage(failure.error(), targetLabel);
}

} // namespace tessary
