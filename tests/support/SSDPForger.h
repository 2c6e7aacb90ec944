// SSDPForger: a device on the local network that answers a zone-player search with forged answers, as any
// device or local process could. It listens on the search port (beside the simulator, if one runs), and
// answers the first search it hears with `count` answers from its own socket, the i-th naming the LOCATION
// `locationFor(i)`, spread evenly over `spread` (all at once when zero). Only inside the private network.
//
// Threading: a thread of its own, from construction until destruction (which stops and joins it); `sent()`
// may be read from any thread.
#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace tessary::test {

class SSDPForger {
public:
    using LocationFor = std::function<QByteArray(int index)>;

    SSDPForger(int count, LocationFor locationFor, std::chrono::milliseconds spread = {})
        : count_(count), locationFor_(std::move(locationFor)), spread_(spread) {
        socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(1900);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        ip_mreq membership{};
        ::inet_pton(AF_INET, "239.255.255.250", &membership.imr_multiaddr);
        ::inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
        listening_ =
            socket_ >= 0 && ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
            ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0;
        if (listening_) {
            thread_ = std::thread([this] { serve(); });
        }
    }
    SSDPForger(const SSDPForger&) = delete;
    SSDPForger& operator=(const SSDPForger&) = delete;
    ~SSDPForger() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }

    bool isListening() const { return listening_; }
    int sent() const { return sent_; }
    bool isDone() const { return done_; }

    static QByteArray answer(const QByteArray& location, int index) {
        return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age = 1800\r\nEXT:\r\nLOCATION: " + location +
               "\r\nSERVER: Linux UPnP/1.0 Sonos/79.1-56030 (ZPS18)\r\nST: "
               "urn:schemas-upnp-org:device:ZonePlayer:1"
               "\r\nUSN: uuid:RINCON_FORGED" +
               QByteArray::number(index) + "::urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";
    }

private:
    void serve() {
        sockaddr_in searcher{};
        while (!stop_) {
            pollfd waiting{socket_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) {
                continue;
            }
            char buffer[2048];
            socklen_t length = sizeof searcher;
            const auto received = ::recvfrom(socket_, buffer, sizeof buffer, 0,
                                             reinterpret_cast<sockaddr*>(&searcher), &length);
            if (received > 0 && QByteArray(buffer, received).startsWith("M-SEARCH")) {
                break;
            }
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count_ && !stop_; ++i) {
            // Paced in batches, so that the searcher's receive buffer is what limits it, not a burst.
            if (spread_.count() > 0 && i % 64 == 0) {
                std::this_thread::sleep_until(start + spread_ * i / count_);
            }
            const QByteArray datagram = answer(locationFor_(i), i);
            if (::sendto(socket_, datagram.constData(), static_cast<std::size_t>(datagram.size()), 0,
                         reinterpret_cast<const sockaddr*>(&searcher), sizeof searcher) > 0) {
                ++sent_;
            }
        }
        done_ = true;
    }

    int count_;
    LocationFor locationFor_;
    std::chrono::milliseconds spread_;
    int socket_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> done_ = false;
    std::atomic<int> sent_ = 0;
    std::thread thread_;
};

} // namespace tessary::test
