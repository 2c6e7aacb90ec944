#include "shell/HostScroll.h"

#include "core/Scroll.h"

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {
// A notch of the wheel in eighths of a degree, as Qt and Plasma count it.
constexpr double kAngleUnitsPerNotch = 120.0;
} // namespace

std::optional<HostScrollConvention> hostScrollConvention(const QString& orientation) {
    // Plasma's tray passes Qt's orientation names on; every other host known writes them in lower case.
    if (orientation == u"Vertical"_s) {
        return HostScrollConvention::angleDelta;
    }
    if (orientation.compare(u"vertical"_s, Qt::CaseInsensitive) == 0) {
        return HostScrollConvention::notches;
    }
    return std::nullopt;
}

std::optional<double> scrollDelta(int delta, HostScrollConvention convention) {
    if (delta == 0) {
        return std::nullopt;
    }
    switch (convention) {
    case HostScrollConvention::angleDelta:
        // Up is louder, which is the accumulator's negative side.
        return -double(delta) * ScrollAccumulator::unitsPerStep / kAngleUnitsPerNotch;
    case HostScrollConvention::notches:
        return double(delta) * ScrollAccumulator::unitsPerStep;
    }
    return std::nullopt;
}

std::optional<double> scrollDeltaFromHost(int delta, const QString& orientation) {
    const auto convention = hostScrollConvention(orientation);
    return convention ? scrollDelta(delta, *convention) : std::nullopt;
}

} // namespace tessary
