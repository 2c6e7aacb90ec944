// The wheel over the status item, as the desktop hosts report it, turned into the controller's scroll delta.
// Hosts disagree: Plasma sends ±120 per notch with positive meaning up, GNOME's AppIndicator and Xfce send ±1
// per notch with positive meaning down; the orientation's spelling varies in case. Pure function.
#pragma once

#include <QString>

#include <optional>

namespace tessary {

// The controller's delta for one wheel event: one notch is one volume step, negative means louder (before
// the user's inversion). Nothing for horizontal or empty scrolls.
std::optional<double> scrollDeltaFromHost(int delta, const QString& orientation);

} // namespace tessary
