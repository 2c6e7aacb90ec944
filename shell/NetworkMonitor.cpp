#include "shell/NetworkMonitor.h"

#include "shell/InterfaceAddresses.h"

#include "platform/Log.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tessary {

namespace {

// A socket that hears of links and IPv4 and IPv6 addresses coming and going; -1 (logged) when the kernel
// refuses one.
int openRouteSocket() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        Log::app().error("network monitor: no netlink socket: %{public}s", std::strerror(errno));
        return -1;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Log::app().error("network monitor: cannot subscribe: %{public}s", std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

NetworkMonitor::NetworkMonitor(Executor& executor, std::function<void()> onChange, PathReader readPath)
    : executor_(executor), onChange_(std::move(onChange)), readPath_(std::move(readPath)),
      socket_(openRouteSocket()), quiet_(executor, quietPeriod) {
    if (socket_ >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
    }
    // Read after subscribing, so that a change in between is announced rather than missed.
    recompute();
}

NetworkMonitor::~NetworkMonitor() {
    notifier_.reset();
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

NetworkPath NetworkMonitor::currentNetworkPath() {
    return networkPath(currentInterfaceAddresses());
}

void NetworkMonitor::drain() {
    // What the messages say does not matter: any of them means "read the interfaces again".
    std::array<char, 8192> buffer{};
    bool announced = false;
    for (;;) {
        if (::recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT) >= 0) {
            announced = true;
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == ENOBUFS) {
            // The kernel dropped announcements we were too slow to read; a full read is due all the same.
            Log::app().info("network monitor: announcements overran the socket; reading all interfaces");
            announced = true;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // Anything else would repeat on every wake-up; stop listening rather than spin.
            Log::app().error("network monitor: cannot read announcements: %{public}s", std::strerror(errno));
            notifier_->setEnabled(false);
        }
        break;
    }
    if (announced) {
        heard();
    }
}

void NetworkMonitor::heard() {
    const Instant now = executor_.now();
    quiet_.submit(
        0, [this](int) { return recomputed(); }, burst_.heard(now) - now);
}

Task<void> NetworkMonitor::recomputed() {
    recompute();
    co_return;
}

void NetworkMonitor::recompute() {
    burst_.acted();
    if (tracker_.update(readPath_())) {
        onChange_();
    }
}

} // namespace tessary
