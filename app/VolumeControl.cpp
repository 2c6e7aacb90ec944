/*
 * Implements the wheel with a debounced send. scrolledLevel turns wheel deltas into a level
 * through the accumulator; sendWhenResting stores that level and submits to the debouncer, whose
 * callback sendPending writes whatever level is stored at that moment. set and setMute pass
 * straight through to the target commands.
 */
#include "app/VolumeControl.h"

#include "core/Volume.h"

namespace tessary {

VolumeControl::VolumeControl(Executor& executor, SonosClient client, ScrollSent onScrollSent)
    : client_(std::move(client)), onScrollSent_(std::move(onScrollSent)), debouncer_(executor, scrollDelay) {}

std::optional<int> VolumeControl::scrolledLevel(int shown, double deltaY, ScrollInversion inversion) {
    const int level = scrolledVolume(shown, accumulator_.steps(deltaY, inversion));
    // Nothing when the accumulated steps leave the level where it was.
    return level == shown ? std::nullopt : std::optional(level);
}

void VolumeControl::sendWhenResting(Target target, int level) {
    pendingScrollVolume_ = level;
    // The send reads the level held when it runs, so only the last of a gesture goes out.
    debouncer_.submit(level, [this, target = std::move(target)](int) { return sendPending(target); });
}

Task<void> VolumeControl::sendPending(Target target) {
    // Copied before the await, so the comparison afterwards can tell whether a newer level arrived
    // during the write.
    const auto pending = pendingScrollVolume_;
    if (!pending) {
        co_return;
    }
    const auto result = co_await setTargetVolume(client_, target, *pending);
    // A level scrolled during the write stays pending, so polls stay held until its own send.
    if (pendingScrollVolume_ == pending) {
        pendingScrollVolume_.reset();
    }
    onScrollSent_(target, result);
}

Task<SonosResult<int>> VolumeControl::set(Target target, int level) const {
    return setTargetVolume(client_, std::move(target), level);
}

Task<SonosResult<void>> VolumeControl::setMute(Target target, Mute mute) const {
    return setTargetMute(client_, std::move(target), mute);
}

} // namespace tessary
