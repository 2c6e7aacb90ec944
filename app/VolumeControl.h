// VolumeControl: the controller's volume, mute and wheel. It turns wheel events into levels (carrying
// fractions of a step from one event to the next), holds the last scrolled level until the wheel has paused
// for scrollDelay and then sends it, and sends volume and mute writes where core/Targets says. While a
// scrolled level waits or is on its way, polls must not apply what they read (holdsPolls), or the volume
// shown would jump back under the user's finger.
//
// Threading: main thread only; its send runs as a job there. Ownership: a member of the controller; not
// copyable. Destroying it ends a pending send.
#pragma once

#include "SonosKit/SonosClient.h"
#include "SonosKit/SonosError.h"
#include "app/TargetCommands.h"
#include "core/Scroll.h"
#include "core/Targets.h"
#include "platform/Clock.h"
#include "platform/Debouncer.h"
#include "platform/Executor.h"
#include "platform/Task.h"

#include <functional>
#include <optional>

namespace tessary {

class VolumeControl {
public:
    // How long the wheel must rest before the scrolled level is sent.
    static constexpr Duration scrollDelay = std::chrono::milliseconds(150);

    // Told how each scrolled level's write ended (a cancellation included), after holdsPolls() has let go.
    using ScrollSent = std::function<void(const Target&, const SonosResult<int>&)>;

    VolumeControl(Executor& executor, SonosClient client, ScrollSent onScrollSent);
    VolumeControl(const VolumeControl&) = delete;
    VolumeControl& operator=(const VolumeControl&) = delete;

    // The level one wheel event moves the volume shown to; nothing when it does not move it (a fraction of
    // a step, or the end of the scale).
    std::optional<int> scrolledLevel(int shown, double deltaY, ScrollInversion inversion);
    // Holds `level` and sends the last level held to `target` once the wheel rests.
    void sendWhenResting(Target target, int level);
    // A scrolled level not yet confirmed by the speakers.
    bool holdsPolls() const { return pendingScrollVolume_.has_value(); }
    std::optional<int> pendingScrollVolume() const { return pendingScrollVolume_; }

    // `level` clamped to 0-100 to every member of the target; gives the level sent.
    Task<SonosResult<int>> set(Target target, int level) const;
    Task<SonosResult<void>> setMute(Target target, Mute mute) const;

private:
    Task<void> sendPending(Target target);

    SonosClient client_;
    ScrollSent onScrollSent_;
    ScrollAccumulator accumulator_;
    std::optional<int> pendingScrollVolume_;
    // Last: destroyed first, so a send in flight never outlives what it reads.
    Debouncer debouncer_;
};

} // namespace tessary
