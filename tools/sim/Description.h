// The UPnP device description a simulated speaker serves at /xml/device_description.xml, in the form its
// `Description` asks for: the current firmware's, an older firmware's untidy one, or one that lacks the room
// name or the UDN.
//
// Threading: a pure function; called on the simulator thread.
#pragma once

#include "tools/sim/Household.h"

#include <QByteArray>
#include <optional>

namespace tessary::sim {

inline constexpr QLatin1String kDescriptionPath("/xml/device_description.xml");

// `address` is the one the request came to; it leads the friendly name, as on a real player. Absent for the
// form that answers 404.
std::optional<QByteArray> deviceDescription(const Speaker& speaker, const QString& address);

} // namespace tessary::sim
