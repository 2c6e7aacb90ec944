/*
 * Checks how networkPath turns interface addresses into a NetworkPath: an interface counts only
 * when it is up, running, not loopback and has an IPv4 or IPv6 address. Each counting name appears
 * once, in the order first seen, and a list where nothing counts gives the default path.
 */
#include "shell/InterfaceAddresses.h"

#include "tests/support/NetworkPathPrinter.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// Builds an entry that passes every check, so each case below can break exactly one field and show
// that field alone keeps it out.
InterfaceAddress usable(const QString& name, AddressFamily family) {
    return {.name = name, .isUp = true, .isRunning = true, .isLoopback = false, .family = family};
}

TEST(InterfaceAddresses, OnlyLiveNonLoopbackInterfacesWithAnAddressMakeThePath) {
    const InterfaceAddress loopback{
        .name = u"lo"_s, .isUp = true, .isRunning = true, .isLoopback = true, .family = AddressFamily::ipv4};
    InterfaceAddress down = usable(u"eth1"_s, AddressFamily::ipv4);
    down.isUp = false;
    InterfaceAddress noCarrier = usable(u"eth2"_s, AddressFamily::ipv4);
    noCarrier.isRunning = false;
    const InterfaceAddress linkOnly = usable(u"wlan0"_s, AddressFamily::none);

    struct Row {
        const char* name;
        std::vector<InterfaceAddress> addresses;
        NetworkPath path;
    };
    // In the last row the three eth0 entries (none, ipv4, ipv6) yield a single eth0 and wg0
    // follows it, while linkOnly and down add nothing.
    const Row rows[] = {
        {"nothing at all", {}, {}},
        {"loopback alone is an empty set",
         {loopback,
          {.name = u"lo"_s,
           .isUp = true,
           .isRunning = true,
           .isLoopback = true,
           .family = AddressFamily::ipv6}},
         {}},
        {"down, without carrier or without an address", {down, noCarrier, linkOnly}, {}},
        {"an IPv4 address", {loopback, usable(u"eth0"_s, AddressFamily::ipv4)}, {true, {u"eth0"_s}}},
        {"an IPv6 address alone is enough", {usable(u"eth0"_s, AddressFamily::ipv6)}, {true, {u"eth0"_s}}},
        {"one name per interface, however many addresses",
         {usable(u"eth0"_s, AddressFamily::none), usable(u"eth0"_s, AddressFamily::ipv4),
          usable(u"eth0"_s, AddressFamily::ipv6), usable(u"wg0"_s, AddressFamily::ipv6), linkOnly, down},
         {true, {u"eth0"_s, u"wg0"_s}}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(networkPath(row.addresses), row.path) << row.name;
    }
}

} // namespace
} // namespace tessary
