// The SSDP side of a simulated speaker: reading an M-SEARCH and writing the answer a player sends back,
// header for header as real players do.
//
// Threading: pure functions; called on the simulator thread.
#pragma once

#include "tools/sim/Household.h"

#include <QByteArray>
#include <optional>

namespace tessary::sim {

inline constexpr QLatin1String kSsdpGroup("239.255.255.250");
inline constexpr QLatin1String kZonePlayerType("urn:schemas-upnp-org:device:ZonePlayer:1");

struct MSearch {
    QString searchTarget;   // ST
    bool discover = false;  // MAN is "ssdp:discover", as the protocol demands
    int maxWaitSeconds = 1; // MX, at most 5

    bool operator==(const MSearch&) const = default;
};

// Absent unless the datagram starts with the M-SEARCH request line.
std::optional<MSearch> parseMSearch(const QByteArray& datagram);

// Players answer a proper search for their own device type or for everything.
bool answersSearch(const MSearch& search);

QByteArray searchAnswer(const Household& household, const Speaker& speaker, const QString& address,
                        quint16 port);

} // namespace tessary::sim
