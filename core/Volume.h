// Volume: the arithmetic of a speaker's 0-100 volume, in one place for the menu, the wheel, the controller
// and tessary-cli: the range, the step of the menu's louder and quieter lines (which their titles name), the
// points one scroll step moves. Pure functions, used on the main thread.
#pragma once

namespace tessary {

inline constexpr int kMinVolume = 0;
inline constexpr int kMaxVolume = 100;

// What the menu's "+"/"-" lines add to the volume shown, and the number their titles show.
inline constexpr int kMenuVolumeStep = 5;

// Volume points per whole scroll step (see ScrollAccumulator for what makes a step).
inline constexpr int kScrollVolumeStep = 1;

// `level` kept inside 0-100; any int is safe.
int clampedVolume(long long level);

// A step from the volume shown, kept inside 0-100.
int steppedVolume(int shown, int step);

// volume + steps scroll steps, kept inside 0-100.
int scrolledVolume(int volume, int steps);

} // namespace tessary
