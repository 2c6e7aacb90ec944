/*
 * Each function widens its sum to long long, then clamps to 0-100, so int extremes cannot
 * overflow.
 */
#include "core/Volume.h"

#include <algorithm>

namespace tessary {

int clampedVolume(long long level) {
    return static_cast<int>(std::clamp<long long>(level, kMinVolume, kMaxVolume));
}

int steppedVolume(int shown, int step) {
    return clampedVolume(static_cast<long long>(shown) + step);
}

int scrolledVolume(int volume, int steps) {
    // Example: 98 plus 5 steps is 103, kept at 100.
    return clampedVolume(static_cast<long long>(volume) + static_cast<long long>(steps) * kScrollVolumeStep);
}

} // namespace tessary
