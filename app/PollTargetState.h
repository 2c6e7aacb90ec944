// pollTargetState: one poll of a target. It sends the poll cycle's requests strictly one after another, in
// their fixed order and to their fixed speakers, and returns what they answered together with the outcome.
// It is the whole speaker side of the controller's pollOnce; the controller alone decides whether the answers
// still apply (generation, epoch, pending scroll, active target) and logs "poll failed". tessary-cli's
// `status` runs the same flow, so both read a target the same way.
//
// Threading: awaited from a job on the main thread. Keeps no state; each call owns copies of its arguments,
// so the caller's values may change or go away while it runs.
#pragma once

#include "SonosKit/PlaybackState.h"
#include "SonosKit/SonosClient.h"
#include "SonosKit/SonosError.h"
#include "core/NowPlaying.h"
#include "core/PlaybackCapabilities.h"
#include "core/Settings.h"
#include "core/Targets.h"
#include "platform/Task.h"

#include <QSet>
#include <QString>

#include <functional>

#include <optional>

namespace tessary {

enum class PollOutcome {
    success,   // the transport state was read and no request was cancelled
    failure,   // the transport-state request failed with a speaker error
    cancelled, // some request ended with the cancellation of the job
};

// What one successful poll read. A value is absent when its request failed; the track is also absent when
// it was not needed.
struct PolledState {
    TransportState transport = TransportState::unknown;
    std::optional<int> volume;
    std::optional<bool> muted; // absent: not known, so whoever shows it keeps what it had
    std::optional<QSet<QString>> actions;
    std::optional<PlayMode> playMode; // also absent when the speaker named a mode not known here
    std::optional<MediaInfo> media;
    std::optional<TrackInfo> track;

    PlaybackCapabilities playback() const;
    NowPlaying nowPlaying() const;

    bool operator==(const PolledState&) const = default;
};

struct PollResult {
    PollOutcome outcome = PollOutcome::cancelled;
    std::optional<PolledState> state; // exactly when the outcome is success
    std::optional<SonosError> error;  // exactly when the outcome is failure: why the transport state failed

    bool operator==(const PollResult&) const = default;
};

// The transport state from the coordinator decides the outcome; then the volume (a group's from its
// coordinator, a speaker's from itself), the mute state from the target's own address, and the actions,
// play mode, media and, when the settings show a track text (needsTrackInfo), the track from the coordinator.
// `currentSettings` is read when that decision is made, not when the poll begins: the user may switch a text
// on while the earlier answers are on their way. It must stay callable until the poll ends.
using SettingsSource = std::function<Settings()>;
Task<PollResult> pollTargetState(SonosClient client, Target target, SettingsSource currentSettings);

} // namespace tessary
