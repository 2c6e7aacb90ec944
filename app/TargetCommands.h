// TargetCommands: the commands on one target that the tray program and tessary-cli share, as free coroutines
// over SonosClient. Each sends its requests where the routing rules of core/Targets say and ends with what
// the speakers answered; the caller decides what to tell the user and logs nothing of it.
//
// Threading: awaited from jobs on the main thread. Keeps no state; each call owns copies of its arguments.
#pragma once

#include "SonosKit/Favorites.h"
#include "SonosKit/PlaybackState.h"
#include "SonosKit/SonosClient.h"
#include "core/NameLookup.h"
#include "core/PlaybackCapabilities.h"
#include "core/Targets.h"
#include "core/Volume.h"
#include "platform/Result.h"
#include "platform/Task.h"

#include <QString>

#include <variant>

namespace tessary {

// Sent to the coordinator, so that a speaker of a group plays, pauses and skips the group.
Task<SonosResult<void>> sendTransportCommand(SonosClient client, Target target, TransportCommand command);

// The volume the target shows: a group's group volume, a speaker's own.
Task<SonosResult<int>> readVolume(SonosClient client, Target target);

// Sets `level`, clamped to 0-100, on every member, each getting the same absolute value; gives the level
// sent.
Task<SonosResult<int>> setTargetVolume(SonosClient client, Target target, int level);
// Reads the volume shown first and sets the step from it; nothing is written when the read fails.
Task<SonosResult<int>> stepTargetVolume(SonosClient client, Target target, int step);

enum class Mute { off, on };
Task<SonosResult<void>> setTargetMute(SonosClient client, Target target, Mute mute);

// Shuffle is offered only while the queue plays with a known play mode.
struct ShuffleUnavailable {
    bool operator==(const ShuffleUnavailable&) const = default;
};
using ShuffleFailure = std::variant<SonosFailure, ShuffleUnavailable>;

// As the tray's shuffle item: reads what plays and the play mode from the coordinator, then switches shuffle
// while keeping the repeat setting the speaker has now. Nothing is written when the speaker is there
// already. Gives the play mode the target ends in.
Task<Result<PlayMode, ShuffleFailure>> setTargetShuffle(SonosClient client, Target target, Shuffle shuffle);

// A favorite was not played: the target's coordinator id is not known (nothing was sent), the favorites
// could not be read, or nothing (or more than one favorite) has that id or title.
struct CoordinatorUnknown {
    bool operator==(const CoordinatorUnknown&) const = default;
};
using FavoriteFailure = std::variant<CoordinatorUnknown, SonosFailure, NameMismatch>;

NameLookup<Favorite> findFavorite(const QList<Favorite>& favorites, const QString& name);

// Reads the target's favorites, picks the one named by id or exact title, and plays it on the coordinator.
Task<Result<void, FavoriteFailure>> playFavoriteNamed(SonosClient client, Target target, QString name);

} // namespace tessary
