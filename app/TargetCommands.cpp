/*
 * Implements the per-target commands as coroutines that take the client and target by value,
 * choose addresses through the core/Targets helpers (commandIP, volumeSource, writeIPs,
 * favoritesIP) and hand back the speakers' result. Stepping the volume reads first and then reuses
 * setTargetVolume. Shuffle and favorites chain several requests, stop at the first failure, and
 * wrap each error in their own failure variant.
 */
#include "app/TargetCommands.h"

#include <algorithm>

namespace tessary {

Task<SonosResult<void>> sendTransportCommand(SonosClient client, Target target, TransportCommand command) {
    const QString ip = commandIP(target);
    switch (command) {
    case TransportCommand::play:
        co_return co_await client.play(ip);
    case TransportCommand::pause:
        co_return co_await client.pause(ip);
    case TransportCommand::stop:
        co_return co_await client.stop(ip);
    case TransportCommand::next:
        co_return co_await client.next(ip);
    case TransportCommand::previous:
        co_return co_await client.previous(ip);
    }
    // Reached only for a TransportCommand value outside the listed cases, which falls back to
    // play.
    co_return co_await client.play(ip);
}

Task<SonosResult<int>> readVolume(SonosClient client, Target target) {
    const auto source = volumeSource(target);
    auto request =
        source.scope == VolumeScope::group ? client.groupVolume(source.ip) : client.speakerVolume(source.ip);
    co_return co_await std::move(request);
}

Task<SonosResult<int>> setTargetVolume(SonosClient client, Target target, int level) {
    // The clamped value, not the caller's, is what a successful result gives back.
    level = clampedVolume(level);
    const auto result = co_await client.setVolume(level, writeIPs(target));
    if (!result) {
        co_return Failure{result.error()};
    }
    co_return level;
}

Task<SonosResult<int>> stepTargetVolume(SonosClient client, Target target, int step) {
    // The step applies to the volume read now, not to one the caller showed; a failed read returns
    // before any write.
    const auto shown = co_await readVolume(client, target);
    if (!shown) {
        co_return Failure{shown.error()};
    }
    // The stepped level passes through setTargetVolume, so it is clamped once more before it is
    // written.
    co_return co_await setTargetVolume(std::move(client), std::move(target),
                                       steppedVolume(shown.value(), step));
}

Task<SonosResult<void>> setTargetMute(SonosClient client, Target target, Mute mute) {
    co_return co_await client.setMute(mute == Mute::on, writeIPs(target));
}

Task<Result<PlayMode, ShuffleFailure>> setTargetShuffle(SonosClient client, Target target, Shuffle shuffle) {
    const QString ip = commandIP(target);
    const auto media = co_await client.mediaInfo(ip);
    if (!media) {
        co_return Failure{ShuffleFailure(media.error())};
    }
    const auto mode = co_await client.playMode(ip);
    if (!mode) {
        co_return Failure{ShuffleFailure(mode.error())};
    }
    // Built without a transport state, only from the play mode and the current media URI.
    const auto playback = PlaybackCapabilities::from(std::nullopt, mode.value(), media.value().uri);
    if (!playback.showsShuffle()) {
        co_return Failure{ShuffleFailure(ShuffleUnavailable{})};
    }
    // Dereferenced only after showsShuffle() has passed.
    const PlayMode current = *playback.playMode;
    const PlayMode desired = withShuffle(current, shuffle);
    // Equal modes skip the write, yet the result is still the mode the target is in.
    if (desired != current) {
        const auto result = co_await client.setPlayMode(desired, ip);
        if (!result) {
            co_return Failure{ShuffleFailure(result.error())};
        }
    }
    co_return desired;
}

NameLookup<Favorite> findFavorite(const QList<Favorite>& favorites, const QString& name) {
    return lookUpName(favorites, name, &Favorite::id, &Favorite::title);
}

Task<Result<void, FavoriteFailure>> playFavoriteNamed(SonosClient client, Target target, QString name) {
    // Checked before any request, so this failure means nothing was sent.
    if (!knowsCoordinator(target)) {
        co_return Failure{FavoriteFailure(CoordinatorUnknown{})};
    }
    // Favorites are read at favoritesIP but played at commandIP with the coordinator's UUID.
    const auto favorites = co_await client.favorites(favoritesIP(target));
    if (!favorites) {
        co_return Failure{FavoriteFailure(favorites.error())};
    }
    // Looks up by id, then by exact title; no match or several matches give a NameMismatch.
    const auto chosen = findFavorite(favorites.value(), name);
    if (!chosen) {
        co_return Failure{FavoriteFailure(chosen.error())};
    }
    const auto played =
        co_await client.playFavorite(chosen.value(), commandIP(target), target.coordinatorUUID);
    if (!played) {
        co_return Failure{FavoriteFailure(played.error())};
    }
    co_return Result<void, FavoriteFailure>();
}

} // namespace tessary
