// The speaker commands: transport and shuffle, volume, mute and scrolling, favorites. Each runs as a job of
// the controller's, takes the active target when it runs and shows its change at once where the outcome is
// predictable; a refusal puts back only what the command changed, and only while its target is still the
// active one. A cancelled request reports nothing and puts nothing back.
#include "app/AppModel.h"

#include "app/TargetCommands.h"
#include "core/RandomChoice.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

Task<void> AppModel::togglePlayPause() {
    const auto command = playback_.playPauseCommand(transport_);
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
    const TransportState previous = transport_;
    if (optimistic) {
        transport_ = *optimistic;
    }
    publish();
    const auto result = co_await sendTransportCommand(client_, *target, command);
    if (!result && !result.error().isCancelled()) {
        if (activeTargetID_ == target->id && transport_ != previous) {
            transport_ = previous;
        }
        reportActionFailure(result.error(), *target);
    }
    publish();
}

Task<void> AppModel::toggleShuffle() {
    const auto target = activeTarget();
    if (!target) {
        co_return;
    }
    if (!playback_.showsShuffle()) {
        showTransient(u"Not available right now"_s);
        co_return;
    }
    const PlayMode oldMode = *playback_.playMode;
    const Shuffle wanted = isShuffle(oldMode) ? Shuffle::off : Shuffle::on;
    const auto stillActive = [this, id = target->id] { return activeTargetID_ == id; };
    beginUserCommand();
    playback_.playMode = shuffleToggled(oldMode);
    publish();

    const QString ip = commandIP(*target);
    const auto current = co_await client_.playMode(ip);
    if (!current) {
        if (!current.error().isCancelled()) {
            if (stillActive()) {
                playback_.playMode = oldMode;
            }
            reportActionFailure(current.error(), *target);
        }
        publish();
        co_return;
    }
    if (!current.value()) {
        // A mode the speaker has and we do not know: switching it could lose the user's setting.
        if (stillActive()) {
            playback_.playMode = oldMode;
        }
        stateEpoch_.advance();
        showTransient(u"Not available right now"_s);
        co_return;
    }
    const PlayMode speakerMode = *current.value();
    const PlayMode desired = withShuffle(speakerMode, wanted);
    if (stillActive()) {
        playback_.playMode = desired;
    }
    if (desired == speakerMode) {
        stateEpoch_.advance();
        publish();
        co_return;
    }
    const auto written = co_await client_.setPlayMode(desired, ip);
    if (!written && !written.error().isCancelled()) {
        if (stillActive()) {
            playback_.playMode = oldMode;
        }
        reportActionFailure(written.error(), *target);
    }
    publish();
}

void AppModel::handleMediaCommand(MediaCommand command) {
    if (!settings_.mediaKeys) {
        return;
    }
    switch (command) {
    case MediaCommand::play:
        if (playback_.playPauseCommand(TransportState::stopped) == TransportCommand::play) {
            spawnCommand(runTransportCommand(TransportCommand::play, TransportState::playing));
        }
        break;
    case MediaCommand::pause: {
        const auto pause = playback_.playPauseCommand(TransportState::playing);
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

Task<void> AppModel::setVolume(int level) {
    const auto target = activeTarget();
    if (!target) {
        co_return;
    }
    level = std::clamp(level, 0, 100);
    beginUserCommand();
    const std::optional<int> oldVolume = volume_;
    volume_ = level;
    showVolumeForAWhile();
    publish();
    const auto result = co_await setTargetVolume(client_, *target, level);
    if (!result && !result.error().isCancelled()) {
        // Put back only what this command showed: a later change (a scroll, another preset) stays.
        if (activeTargetID_ == target->id && volume_ == level) {
            volume_ = oldVolume;
        }
        reportActionFailure(result.error(), *target);
    }
    // Polls that started while the write was on its way may carry the old volume.
    stateEpoch_.advance();
    publish();
}

Task<void> AppModel::toggleMute() {
    const auto target = activeTarget();
    if (!target) {
        co_return;
    }
    beginUserCommand();
    const bool oldMuted = muted_;
    muted_ = !oldMuted;
    publish();
    // The model's value is toggled, not the speaker's: no read before the write.
    const auto result = co_await setTargetMute(client_, *target, muted_ ? Mute::on : Mute::off);
    if (!result && !result.error().isCancelled()) {
        if (activeTargetID_ == target->id) {
            muted_ = oldMuted;
        }
        reportActionFailure(result.error(), *target);
    }
    publish();
}

void AppModel::scrolled(double deltaY) {
    const auto target = activeTarget();
    if (!target || !volume_) {
        return;
    }
    const int steps =
        scrollAccumulator_.steps(deltaY, settings_.invertScroll ? ScrollInversion::on : ScrollInversion::off);
    const int level = scrolledVolume(*volume_, steps);
    if (level == *volume_) {
        return;
    }
    beginUserCommand();
    volume_ = level;
    pendingScrollVolume_ = level;
    showVolumeForAWhile();
    publish();
    // The debouncer sends only the last value of a gesture; the send reads the pending value when it runs.
    scrollDebouncer_.submit(level, [this, target = *target](int) { return sendPendingScrollVolume(target); });
}

Task<void> AppModel::sendPendingScrollVolume(Target target) {
    const auto pending = pendingScrollVolume_;
    if (!pending) {
        co_return;
    }
    const auto result = co_await setTargetVolume(client_, target, *pending);
    // The volume stays where the user scrolled it, also when the write failed.
    if (!result && !result.error().isCancelled()) {
        reportActionFailure(result.error(), target);
    }
    if (pendingScrollVolume_ == pending) {
        pendingScrollVolume_.reset();
    }
    publish();
}

Task<void> AppModel::playFavorite(QString id) {
    const auto found = std::find_if(favorites_.cbegin(), favorites_.cend(),
                                    [&](const Favorite& favorite) { return favorite.id == id; });
    if (found == favorites_.cend()) {
        co_return;
    }
    co_await play(*found);
}

Task<void> AppModel::shuffleFavorite() {
    if (favorites_.isEmpty()) {
        co_return;
    }
    const auto index = randomIndex(std::size_t(favorites_.size()), random_);
    co_await play(favorites_.at(qsizetype(index)));
}

// Nothing changes before the speaker has the favorite: there is nothing to put back.
Task<void> AppModel::play(Favorite favorite) {
    const auto target = activeTarget();
    if (!target) {
        co_return;
    }
    beginUserCommand();
    const auto result =
        co_await client_.playFavorite(std::move(favorite), target->coordinatorIP, target->coordinatorUUID);
    if (result) {
        if (activeTargetID_ == target->id && transport_ != TransportState::playing) {
            transport_ = TransportState::playing;
        }
    } else if (!result.error().isCancelled()) {
        reportActionFailure(result.error(), *target);
    }
    publish();
}

} // namespace tessary
