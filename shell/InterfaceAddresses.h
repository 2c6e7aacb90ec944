// The machine's interfaces as the network monitor reads them (one record per interface and address, as
// getifaddrs lists them), and the rule that summarises them as a network path: usable interfaces are up,
// running, not loopback and hold an IPv4 or IPv6 address; the path is satisfied when there is one.
// Plain values and pure functions, apart from the one reader of the live list.
#pragma once

#include "core/NetworkPath.h"

#include <QString>

#include <vector>

namespace tessary {

// The address an interface record carries. getifaddrs also lists each link with its hardware address
// (packet family), which is no address to reach speakers by.
enum class AddressFamily { none, ipv4, ipv6 };

struct InterfaceAddress {
    QString name;
    bool isUp = false;      // administratively up
    bool isRunning = false; // the link has a carrier
    bool isLoopback = false;
    AddressFamily family = AddressFamily::none;

    bool operator==(const InterfaceAddress&) const = default;
};

NetworkPath networkPath(const std::vector<InterfaceAddress>& addresses);

// The live list, read with getifaddrs; empty (and logged) when it cannot be read.
std::vector<InterfaceAddress> currentInterfaceAddresses();

} // namespace tessary
