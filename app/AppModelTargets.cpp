// The target list and the favorites: rebuilt from the first device's topology, read for the active target.
#include "app/AppModel.h"

#include "platform/Log.h"

namespace tessary {

void AppModel::resetTargetState() {
    favorites_.clear();
    if (transport_ != TransportState::unknown) {
        transport_ = TransportState::unknown;
    }
    playback_ = PlaybackCapabilities::none();
    nowPlaying_ = NowPlaying::none();
    volume_.reset();
}

// Only the first device is asked: discovery sorts them, so the same one answers each time, and a household
// that lets one speaker down is better shown as single speakers than not at all.
Task<bool> AppModel::refreshTopology(WhenNoTopology whenNoTopology, Generation::Ticket generation) {
    std::optional<Topology> topology;
    if (!devices_.empty()) {
        auto answer = co_await client_.topology(devices_.front().ip);
        if (!answer) {
            Log::model().error("topology failed: %{public}s", answer.error().description());
        } else if (!answer.value().groups.isEmpty()) {
            topology = std::move(answer).value();
        }
    }
    const bool current = co_await stillCurrent(generation);
    if (!current) {
        co_return false;
    }
    lastTopologyAt_ = executor_.now();
    if (!topology && whenNoTopology == WhenNoTopology::keepTargets && !targets_.empty()) {
        co_return false;
    }
    const auto previous = activeTargetID_;
    targets_ = buildTargets(devices_, topology);
    activeTargetID_ = reconcileActiveTarget(settings_.defaultTargetID, targets_);
    if (activeTargetID_ == previous) {
        co_return false;
    }
    resetTargetState();
    co_return true;
}

Task<void> AppModel::refreshFavorites(Target target, Generation::Ticket generation) {
    auto answer = co_await client_.favorites(favoritesIP(target));
    if (!answer) {
        if (!answer.error().isCancelled()) {
            Log::model().error("favorites failed: %{public}s", answer.error().description());
        }
        co_return;
    }
    const bool current = co_await stillCurrent(generation);
    if (current && activeTargetID_ == target.id) {
        favorites_ = std::move(answer).value();
    }
}

} // namespace tessary
