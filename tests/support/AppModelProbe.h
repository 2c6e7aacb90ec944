// AppModelProbe: the tests' one way into the controller's private parts, for timelines that the public
// surface cannot set up or observe (a command's burst without a speaker, whether the loop runs). Product
// code never uses it.
#pragma once

#include "app/AppModel.h"

namespace tessary {

struct AppModelProbe {
    static std::optional<Instant> burstUntil(const AppModel& model) { return model.times_.burstUntil; }
    static bool isPolling(const AppModel& model) { return !model.pollJobs_.empty(); }
    static bool isExpiryArmed(const AppModel& model) { return !model.expiryJobs_.empty(); }
    static std::optional<int> pendingScrollVolume(const AppModel& model) {
        return model.volume_.pendingScrollVolume();
    }
    static const std::vector<SonosDevice>& devices(const AppModel& model) { return model.devices_; }
    static std::optional<Target> activeTarget(const AppModel& model) { return model.activeTarget(); }

    // What the speakers' events ask of the controller, once coalesced.
    static void eventAsksForPoll(AppModel& model) { model.eventsAskForPoll(); }
    static void eventAsksForTopology(AppModel& model) { model.eventsAskForTopology(); }
    static std::size_t subscriptionsHeld(const AppModel& model) {
        return model.events_ ? model.events_->heldCount() : 0;
    }

    static void beginUserCommand(AppModel& model) { model.beginUserCommand(); }
    static void showVolumeForAWhile(AppModel& model) { model.showVolumeForAWhile(); }
    static void showTransient(AppModel& model, const QString& text) { model.showTransient(text); }
    static void publish(AppModel& model) { model.publish(); }
    // One poll of `target` under the current generation, as the loop's tick polls.
    static Task<PollOutcome> pollOnce(AppModel& model, Target target) {
        return model.pollOnce(std::move(target), model.generation_.current());
    }
};

} // namespace tessary
