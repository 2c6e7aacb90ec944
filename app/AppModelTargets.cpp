// The target list and the favorites: rebuilt from the household's topology, read for the active target.
#include "app/AppModel.h"

#include "app/HouseholdTargets.h"
#include "platform/Log.h"

namespace tessary {

// Clears what was read for the previous active target, so a newly chosen one shows nothing of the
// old one's until its own reads arrive.
void AppModel::resetTargetState() {
    state_.favorites.clear();
    state_.transport = TransportState::unknown;
    state_.playback = PlaybackCapabilities::none();
    state_.nowPlaying = NowPlaying::none();
    state_.artFileURL.reset();
    state_.volume.reset();
}

// Returns true only when the active target changed; callers then load the new one with loadTarget.
// A stale generation or kept targets return false.
Task<bool> AppModel::refreshTopology(WhenNoTopology whenNoTopology, Generation::Ticket generation) {
    const auto read = co_await readHouseholdTopology(parts_.client, devices_);
    if (read.failure) {
        Log::model().error("topology failed: %{public}s", read.failure->description());
    }
    const bool current = co_await stillCurrent(generation);
    if (!current) {
        co_return false;
    }
    times_.lastTopologyAt = executor_.now();
    topologyWanted_ = false;
    // A tick's failed read keeps the targets already known; rediscovery passes rebuild, so it
    // rebuilds from the devices even without a topology.
    if (!read.topology && whenNoTopology == WhenNoTopology::keepTargets && !state_.targets.empty()) {
        co_return false;
    }
    const auto previous = state_.activeTargetID;
    state_.targets = householdTargets(devices_, read);
    state_.activeTargetID = reconcileActiveTarget(state_.settings.defaultTargetID, state_.targets);
    // Same active target: the new list is kept and its read state stays.
    if (state_.activeTargetID == previous) {
        co_return false;
    }
    resetTargetState();
    co_return true;
}

Task<void> AppModel::refreshFavorites(Target target, Generation::Ticket generation) {
    auto answer = co_await parts_.client.favorites(favoritesIP(target));
    if (!answer) {
        if (!answer.error().isCancelled()) {
            Log::model().error("favorites failed: %{public}s", answer.error().description());
        }
        co_return;
    }
    // Favorites that arrive after the active target changed belong to the old one and are dropped.
    const bool current = co_await stillCurrent(generation);
    if (current && isActive(target)) {
        state_.favorites = std::move(answer).value();
    }
}

// Favorites first, then a poll; only the poll's outcome goes back to the caller.
Task<PollOutcome> AppModel::loadTarget(Target target, Generation::Ticket generation) {
    co_await refreshFavorites(target, generation);
    co_return co_await pollOnce(std::move(target), generation);
}

} // namespace tessary
