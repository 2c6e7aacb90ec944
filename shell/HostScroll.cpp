#include "shell/HostScroll.h"

#include "core/Scroll.h"

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {
// Plasma's wheel reports whole notches in eighths of a degree.
constexpr int kPlasmaUnitsPerNotch = 120;
} // namespace

std::optional<double> scrollDeltaFromHost(int delta, const QString& orientation) {
    if (delta == 0 || orientation.compare(u"vertical"_s, Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    // Notches with positive meaning down (quieter), the accumulator's own sign.
    const double notchesDown =
        delta % kPlasmaUnitsPerNotch == 0 ? -double(delta) / kPlasmaUnitsPerNotch : double(delta);
    return notchesDown * ScrollAccumulator::unitsPerStep;
}

} // namespace tessary
