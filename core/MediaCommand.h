// MediaCommand: the keyboard's media keys as the desktop delivers them, and MediaSetting: the values the
// desktop's media controls write (a volume slider, a shuffle switch). Below the shell so that the shell's
// media-keys player and the controller share the types without the shell reaching into the controller.
#pragma once

#include "core/PlaybackCapabilities.h"

namespace tessary {

enum class MediaCommand { play, pause, toggle, next, previous };

class MediaSetting {
public:
    enum class Kind { volume, shuffle };

    // `level` on the speaker's scale; the controller clamps it as it clamps every volume.
    static MediaSetting volume(int level) { return {Kind::volume, level, Shuffle::off}; }
    static MediaSetting shuffle(Shuffle shuffle) { return {Kind::shuffle, 0, shuffle}; }

    Kind kind() const { return kind_; }
    // The payloads; each is meaningful only for its kind.
    int level() const { return level_; }
    Shuffle shuffleState() const { return shuffle_; }

    bool operator==(const MediaSetting&) const = default;

private:
    MediaSetting(Kind kind, int level, Shuffle shuffle) : kind_(kind), level_(level), shuffle_(shuffle) {}

    Kind kind_;
    int level_;
    Shuffle shuffle_;
};

} // namespace tessary
