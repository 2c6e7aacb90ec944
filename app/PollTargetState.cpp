/*
 * Reads one poll's answers in a fixed sequence of awaited requests. The transport state alone can
 * fail the poll; each later request only leaves its value absent on a speaker error, while a
 * cancellation anywhere makes the whole result cancelled and drops what was read so far.
 */
#include "app/PollTargetState.h"

#include "app/TargetCommands.h"

#include <utility>

namespace tessary {

namespace {

template <typename T>
bool isCancellation(const SonosResult<T>& result) {
    return !result && result.error().isCancelled();
}

// A later request's answer: any speaker error only makes the value absent.
template <typename T>
std::optional<T> valueOf(SonosResult<T> result) {
    if (!result) {
        return std::nullopt;
    }
    return std::move(result).value();
}

PollResult cancelledPoll() {
    return {PollOutcome::cancelled, std::nullopt, std::nullopt};
}

} // namespace

PlaybackCapabilities PolledState::playback() const {
    return PlaybackCapabilities::from(actions, playMode, media ? media->uri : std::nullopt);
}

NowPlaying PolledState::nowPlaying() const {
    return tessary::nowPlaying(media, track);
}

// Every result is bound to a local before it is tested: GCC 12 miscompiles a co_await inside an `if`
// condition whose branch co_returns.
Task<PollResult> pollTargetState(SonosClient client, Target target, SettingsSource currentSettings) {
    const QString coordinator = commandIP(target);
    const auto transport = co_await client.transportState(coordinator);
    if (!transport) {
        if (transport.error().isCancelled()) {
            co_return cancelledPoll();
        }
        // The speaker error is kept for the caller's log; no later request is sent.
        co_return PollResult{PollOutcome::failure, std::nullopt, transport.error().error()};
    }
    PolledState state;
    state.transport = transport.value();

    auto volume = co_await readVolume(client, target);
    if (isCancellation(volume)) {
        co_return cancelledPoll();
    }
    state.volume = valueOf(std::move(volume));

    auto muted = co_await client.isMuted(muteIP(target));
    if (isCancellation(muted)) {
        co_return cancelledPoll();
    }
    state.muted = valueOf(std::move(muted));

    auto actions = co_await client.transportActions(coordinator);
    if (isCancellation(actions)) {
        co_return cancelledPoll();
    }
    state.actions = valueOf(std::move(actions));

    auto playMode = co_await client.playMode(coordinator);
    if (isCancellation(playMode)) {
        co_return cancelledPoll();
    }
    // The answer is itself optional (an unknown mode), so value_or flattens it: a failed request
    // and an unknown mode both leave playMode absent.
    state.playMode = valueOf(std::move(playMode)).value_or(std::nullopt);

    auto media = co_await client.mediaInfo(coordinator);
    if (isCancellation(media)) {
        co_return cancelledPoll();
    }
    state.media = valueOf(std::move(media));

    // Settings are read only now, after the media answer, so a text switched on during the earlier
    // requests already counts.
    if (needsTrackInfo(currentSettings(), state.media ? state.media->uri : std::nullopt)) {
        auto track = co_await client.trackInfo(coordinator);
        if (isCancellation(track)) {
            co_return cancelledPoll();
        }
        state.track = valueOf(std::move(track));
    }
    co_return PollResult{PollOutcome::success, std::move(state), std::nullopt};
}

} // namespace tessary
