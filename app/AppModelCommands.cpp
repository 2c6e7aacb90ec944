// The speaker commands: transport and shuffle, volume, mute and scrolling, favorites. Each runs as a job of
// the controller's, takes the active target when it runs and shows its change at once where the outcome is
// predictable; a refusal puts back only what the command changed, and only while its target is still the
// active one. A cancelled request reports nothing and puts nothing back.
#include "app/AppModel.h"

#include "app/TargetCommands.h"
#include "core/RandomChoice.h"
#include "core/Volume.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

template <typename T>
void AppModel::finishCommand(const Target& target, const SonosResult<T>& result,
                             const std::function<void()>& rollBack) {
    if (!result && !result.error().isCancelled()) {
        if (rollBack && isActive(target)) {
            rollBack();
        }
        reportActionFailure(result.error(), target);
    }
    publish();
}

// The scrolled volume's send ends in the constructor's callback, in another file.
template void AppModel::finishCommand(const Target&, const SonosResult<int>&, const std::function<void()>&);

Task<void> AppModel::togglePlayPause() {
    const auto command = state_.playback.playPauseCommand(state_.transport);
    if (!command) {
        co_return;
    }
    switch (*command) {
    case TransportCommand::play:
        co_await runTransportCommand(TransportCommand::play, TransportState::playing);
        break;
    case TransportCommand::pause:
        co_await runTransportCommand(TransportCommand::pause, TransportState::paused);
        break;
    case TransportCommand::stop:
        co_await runTransportCommand(TransportCommand::stop, TransportState::stopped);
        break;
    case TransportCommand::next:
    case TransportCommand::previous:
        break;
    }
}

Task<void> AppModel::runTransportCommand(TransportCommand command, std::optional<TransportState> optimistic) {
    const auto target = activeTarget();
    if (!target) {
        co_return;
    }
    beginUserCommand();
    const TransportState previous = state_.transport;
    if (optimistic) {
        state_.transport = *optimistic;
    }
    publish();
    const auto result = co_await sendTransportCommand(parts_.client, *target, command);
    finishCommand(*target, result, [&] { state_.transport = previous; });
}

Task<void> AppModel::toggleShuffle() {
    return changeShuffle(std::nullopt);
}

Task<void> AppModel::changeShuffle(std::optional<Shuffle> wantedShuffle) {
    const auto target = activeTarget();
    if (!target) {
        co_return;
    }
    if (!state_.playback.showsShuffle()) {
        showTransient(u"Not available right now"_s);
        co_return;
    }
    const PlayMode oldMode = *state_.playback.playMode;
    // The switch is read from what the user saw when choosing, not from the speaker.
    const Shuffle wanted = wantedShuffle.value_or(isShuffle(oldMode) ? Shuffle::off : Shuffle::on);
    const auto putBack = [&] { state_.playback.playMode = oldMode; };
    beginUserCommand();
    state_.playback.playMode = withShuffle(oldMode, wanted);
    publish();

    const QString ip = commandIP(*target);
    const auto current = co_await parts_.client.playMode(ip);
    if (!current) {
        finishCommand(*target, current, putBack);
        co_return;
    }
    if (!current.value()) {
        // A mode the speaker has and we do not know: switching it could lose the user's setting.
        if (isActive(*target)) {
            putBack();
        }
        stateEpoch_.advance();
        showTransient(u"Not available right now"_s);
        co_return;
    }
    const PlayMode speakerMode = *current.value();
    const PlayMode desired = withShuffle(speakerMode, wanted);
    if (isActive(*target)) {
        state_.playback.playMode = desired;
    }
    if (desired == speakerMode) {
        stateEpoch_.advance();
        publish();
        co_return;
    }
    const auto written = co_await parts_.client.setPlayMode(desired, ip);
    finishCommand(*target, written, putBack);
}

void AppModel::handleMediaCommand(MediaCommand command) {
    if (!state_.settings.mediaKeys) {
        return;
    }
    const auto& playback = state_.playback;
    switch (command) {
    case MediaCommand::play:
        if (playback.playPauseCommand(TransportState::stopped) == TransportCommand::play) {
            spawnCommand(runTransportCommand(TransportCommand::play, TransportState::playing));
        }
        break;
    case MediaCommand::pause: {
        const auto pause = playback.playPauseCommand(TransportState::playing);
        if (pause == TransportCommand::pause) {
            spawnCommand(runTransportCommand(TransportCommand::pause, TransportState::paused));
        } else if (pause == TransportCommand::stop) {
            spawnCommand(runTransportCommand(TransportCommand::stop, TransportState::stopped));
        }
        break;
    }
    case MediaCommand::toggle:
        perform(MenuAction::togglePlayPause());
        break;
    case MediaCommand::next:
        spawnCommand(runTransportCommand(TransportCommand::next, std::nullopt));
        break;
    case MediaCommand::previous:
        spawnCommand(runTransportCommand(TransportCommand::previous, std::nullopt));
        break;
    }
}

void AppModel::handleMediaSetting(const MediaSetting& setting) {
    if (!state_.settings.mediaKeys) {
        return;
    }
    switch (setting.kind()) {
    case MediaSetting::Kind::volume:
        spawnCommand(setVolume(setting.level()));
        break;
    case MediaSetting::Kind::shuffle:
        spawnCommand(changeShuffle(setting.shuffleState()));
        break;
    }
}

Task<void> AppModel::setVolume(int level) {
    const auto target = activeTarget();
    if (!target) {
        co_return;
    }
    level = clampedVolume(level);
    beginUserCommand();
    const std::optional<int> oldVolume = state_.volume;
    state_.volume = level;
    showVolumeForAWhile();
    publish();
    const auto result = co_await volume_.set(*target, level);
    // Polls that started while the write was on its way may carry the old volume.
    stateEpoch_.advance();
    // Put back only what this command showed: a later change (a scroll, another preset) stays.
    finishCommand(*target, result, [&] {
        if (state_.volume == level) {
            state_.volume = oldVolume;
        }
    });
}

Task<void> AppModel::toggleMute() {
    const auto target = activeTarget();
    if (!target) {
        co_return;
    }
    beginUserCommand();
    const bool oldMuted = state_.muted;
    state_.muted = !oldMuted;
    publish();
    // The model's value is toggled, not the speaker's: no read before the write.
    const auto result = co_await volume_.setMute(*target, state_.muted ? Mute::on : Mute::off);
    finishCommand(*target, result, [&] { state_.muted = oldMuted; });
}

void AppModel::scrolled(double deltaY) {
    const auto target = activeTarget();
    if (!target || !state_.volume) {
        return;
    }
    const auto level = volume_.scrolledLevel(
        *state_.volume, deltaY, state_.settings.invertScroll ? ScrollInversion::on : ScrollInversion::off);
    if (!level) {
        return;
    }
    beginUserCommand();
    state_.volume = *level;
    showVolumeForAWhile();
    volume_.sendWhenResting(*target, *level);
    publish();
}

Task<void> AppModel::playFavorite(QString id) {
    const auto& favorites = state_.favorites;
    const auto found = std::find_if(favorites.cbegin(), favorites.cend(),
                                    [&](const Favorite& favorite) { return favorite.id == id; });
    if (found == favorites.cend()) {
        co_return;
    }
    co_await play(*found);
}

Task<void> AppModel::shuffleFavorite() {
    if (state_.favorites.isEmpty()) {
        co_return;
    }
    const auto index = randomIndex(std::size_t(state_.favorites.size()), parts_.random);
    co_await play(state_.favorites.at(qsizetype(index)));
}

// Nothing changes before the speaker has the favorite: there is nothing to put back.
Task<void> AppModel::play(Favorite favorite) {
    const auto target = activeTarget();
    if (!target) {
        co_return;
    }
    beginUserCommand();
    const auto result =
        co_await parts_.client.playFavorite(std::move(favorite), commandIP(*target), target->coordinatorUUID);
    if (result && isActive(*target)) {
        state_.transport = TransportState::playing;
    }
    finishCommand(*target, result, {});
}

} // namespace tessary
