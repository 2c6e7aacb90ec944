/*
 * Lists the live interfaces with getifaddrs as one flat record per entry, then reduces such a list
 * to a network path. An entry is usable only when it is up, running, not loopback, and carries an
 * IPv4 or IPv6 address. Each usable entry adds its interface name, and the path is satisfied when
 * at least one name was added.
 */
#include "shell/InterfaceAddresses.h"

#include "platform/Log.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace tessary {

NetworkPath networkPath(const std::vector<InterfaceAddress>& addresses) {
    NetworkPath path;
    for (const auto& address : addresses) {
        if (address.isUp && address.isRunning && !address.isLoopback &&
            address.family != AddressFamily::none) {
            path.interfaces.insert(address.name);
        }
    }
    path.isSatisfied = !path.interfaces.isEmpty();
    return path;
}

std::vector<InterfaceAddress> currentInterfaceAddresses() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        Log::app().error("cannot list network interfaces: %{public}s", std::strerror(errno));
        // A failed listing reads as no interfaces, which networkPath turns into an unsatisfied
        // path.
        return {};
    }
    std::vector<InterfaceAddress> addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        AddressFamily family = AddressFamily::none;
        // ifa_addr can be null for an entry without an address. Such an entry, like one of any
        // other family, keeps none and is never counted.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
            family = AddressFamily::ipv4;
        } else if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET6) {
            family = AddressFamily::ipv6;
        }
        // The name is copied into a QString here, because freeifaddrs releases the C strings
        // before the list is returned.
        addresses.push_back({
            .name = QString::fromLocal8Bit(entry->ifa_name),
            .isUp = (entry->ifa_flags & IFF_UP) != 0,
            .isRunning = (entry->ifa_flags & IFF_RUNNING) != 0,
            .isLoopback = (entry->ifa_flags & IFF_LOOPBACK) != 0,
            .family = family,
        });
    }
    ::freeifaddrs(list);
    return addresses;
}

} // namespace tessary
