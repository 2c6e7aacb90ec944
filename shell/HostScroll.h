// The wheel over the status item, as the desktop hosts report it, turned into the controller's scroll delta
// (the accumulator's units: ScrollAccumulator::unitsPerStep per notch, positive meaning quieter). Hosts
// follow one of two conventions, told apart by what they send:
// - Plasma writes the orientation capitalised ("Vertical") and passes the wheel's raw angle delta: 120 per
//   notch, positive meaning up; touchpads and high-resolution wheels send any part of a notch (-60 is half a
//   notch down), and fast notches arrive merged (-240).
// - GNOME's AppIndicator extension and Xfce write it in lower case ("vertical") and count whole notches,
//   positive meaning down.
// Qt's own wheel events (the classic tray icon's) follow Plasma's angle convention. A delta is only ever
// scaled down to the accumulator's units, never rounded or reversed: a part of a notch stays a part, and the
// accumulator turns the parts into steps only once they add up. Pure functions.
#pragma once

#include <QString>

#include <optional>

namespace tessary {

enum class HostScrollConvention {
    angleDelta, // 120 per notch, positive up (Plasma, Qt's wheel events)
    notches,    // 1 per notch, positive down (GNOME, Xfce)
};

// Which convention a host's Scroll call follows; nothing for a horizontal or unknown orientation.
std::optional<HostScrollConvention> hostScrollConvention(const QString& orientation);

// The controller's delta for one delta in a convention; nothing when it moved nothing.
std::optional<double> scrollDelta(int delta, HostScrollConvention convention);

// Both of the above for one Scroll call from a host.
std::optional<double> scrollDeltaFromHost(int delta, const QString& orientation);

} // namespace tessary
