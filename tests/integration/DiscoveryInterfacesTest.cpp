// Discovery on a machine with more than one network. Each simulated network is a veth pair made inside the
// test's private namespace: the near end is the machine's interface, the far end is where that network's
// speakers listen. A speaker here is a packet socket on the far end, so it sees exactly the frames that went
// out on that wire, and answers each search unicast, as a player does. The namespace is dropped with the
// program, so nothing made here can outlive it or reach another host.
#include "SonosKit/Discovery.h"

#include "tests/support/LogCapture.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/QtPrinters.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

using std::chrono::steady_clock;

// One simulated network: the machine's end, the far end, and the address of each (a /24 of its own).
struct Network {
    std::string near;
    std::string far;
    std::string nearAddress;
    std::string farAddress;
};

const Network kNetworkA{"tsA", "tsA-far", "10.201.1.1", "10.201.1.2"};
const Network kNetworkB{"tsB", "tsB-far", "10.202.1.1", "10.202.1.2"};
const Network kNetworkC{"tsC", "tsC-far", "10.203.1.1", "10.203.1.2"};

bool shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Up with its carrier on (both ends up). Asked by ioctl: /sys shows the namespace it was mounted in.
bool running(const std::string& name) {
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    const bool asked = socket >= 0 && ::ioctl(socket, SIOCGIFFLAGS, &request) == 0;
    ::close(socket);
    return asked && (request.ifr_flags & IFF_RUNNING) != 0;
}

quint32 hostOrder(const std::string& dotted) {
    in_addr address{};
    ::inet_pton(AF_INET, dotted.c_str(), &address);
    return ntohl(address.s_addr);
}

// A search as it arrived at the far end of a network.
struct Arrival {
    std::string source; // "address:port"
    QByteArray payload;
    steady_clock::time_point when;
};

// The speakers of one network: records every SSDP datagram that arrives at the far end and answers each with
// one datagram per location, sent from the far address to the search's source.
class FarSide {
public:
    FarSide(const Network& network, std::vector<QByteArray> locations)
        : network_(network), locations_(std::move(locations)) {
        capture_ = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
        sockaddr_ll link{};
        link.sll_family = AF_PACKET;
        link.sll_protocol = htons(ETH_P_IP);
        link.sll_ifindex = static_cast<int>(if_nametoindex(network.far.c_str()));
        bound_ = capture_ >= 0 && link.sll_ifindex != 0 &&
                 ::bind(capture_, reinterpret_cast<const sockaddr*>(&link), sizeof link) == 0;
        answer_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(hostOrder(network.farAddress));
        bound_ = bound_ && answer_ >= 0 &&
                 ::bind(answer_, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0;
        if (bound_) {
            thread_ = std::thread([this] { listen(); });
        }
    }

    ~FarSide() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(capture_);
        ::close(answer_);
    }

    FarSide(const FarSide&) = delete;
    FarSide& operator=(const FarSide&) = delete;

    bool ready() const { return bound_; }

    std::vector<Arrival> arrivals() const {
        const std::lock_guard lock(mutex_);
        return arrivals_;
    }

private:
    void listen() {
        std::vector<unsigned char> frame(65536);
        while (!stop_) {
            pollfd waiting{capture_, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            sockaddr_ll link{};
            socklen_t linkSize = sizeof link;
            const auto size = ::recvfrom(capture_, frame.data(), frame.size(), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&link), &linkSize);
            if (size <= 0 || link.sll_pkttype == PACKET_OUTGOING) {
                continue;
            }
            record(frame.data(), static_cast<std::size_t>(size));
        }
    }

    // Keeps a UDP datagram to port 1900 and answers it; everything else on the wire (IPv6 neighbours, the
    // far end's own chatter) is not a search.
    void record(const unsigned char* packet, std::size_t size) {
        if (size < sizeof(iphdr)) {
            return;
        }
        iphdr ip{};
        std::memcpy(&ip, packet, sizeof ip);
        const std::size_t headerSize = ip.ihl * 4u;
        if (ip.protocol != IPPROTO_UDP || size < headerSize + sizeof(udphdr)) {
            return;
        }
        udphdr udp{};
        std::memcpy(&udp, packet + headerSize, sizeof udp);
        if (ntohs(udp.dest) != 1900) {
            return;
        }
        const auto* payload = reinterpret_cast<const char*>(packet + headerSize + sizeof udp);
        const auto payloadSize = static_cast<qsizetype>(size - headerSize - sizeof udp);
        char source[INET_ADDRSTRLEN] = {};
        in_addr sourceAddress{};
        sourceAddress.s_addr = ip.saddr;
        ::inet_ntop(AF_INET, &sourceAddress, source, sizeof source);
        {
            const std::lock_guard lock(mutex_);
            arrivals_.push_back({std::string(source) + ':' + std::to_string(ntohs(udp.source)),
                                 QByteArray(payload, payloadSize), steady_clock::now()});
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = ip.saddr;
        to.sin_port = udp.source;
        for (const auto& location : locations_) {
            const QByteArray answer =
                "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age = 1800\r\nEXT:\r\nLOCATION: " + location +
                "\r\nST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";
            ::sendto(answer_, answer.constData(), static_cast<std::size_t>(answer.size()), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    }

    Network network_;
    std::vector<QByteArray> locations_;
    int capture_ = -1;
    int answer_ = -1;
    bool bound_ = false;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Arrival> arrivals_;
};

QByteArray location(const std::string& address, int speaker) {
    return QByteArray::fromStdString("http://" + address + ":1400/xml/device_description.xml?") +
           QByteArray::number(speaker);
}

QUrl url(const QByteArray& location) {
    return QUrl(QString::fromLatin1(location));
}

// Makes the networks, gives the first of them the default route and takes the multicast route off loopback,
// so the namespace routes a search as a real machine does: out of the default route's interface.
class DiscoveryInterfaces : public ::testing::Test {
protected:
    void SetUp() override { TESSARY_REQUIRE_PRIVATE_NETWORK(); }

    void TearDown() override {
        for (const auto& network : made_) {
            shell("ip link del " + network.near);
        }
        if (multicastMoved_) {
            shell("ip route add 224.0.0.0/4 dev lo src 127.0.0.1");
        }
    }

    void make(const std::vector<Network>& networks) {
        for (const auto& network : networks) {
            ASSERT_TRUE(shell("ip link add " + network.near + " type veth peer name " + network.far));
            made_.push_back(network);
            ASSERT_TRUE(shell("ip addr add " + network.nearAddress + "/24 dev " + network.near));
            ASSERT_TRUE(shell("ip addr add " + network.farAddress + "/24 dev " + network.far));
            ASSERT_TRUE(shell("ip link set " + network.near + " up"));
            ASSERT_TRUE(shell("ip link set " + network.far + " up"));
        }
        const auto giveUp = steady_clock::now() + 5s;
        for (const auto& network : networks) {
            while (!(running(network.near) && running(network.far))) {
                ASSERT_LT(steady_clock::now(), giveUp) << network.near << " never came up";
                std::this_thread::sleep_for(10ms);
            }
        }
        ASSERT_TRUE(shell("ip route del 224.0.0.0/4 dev lo"));
        multicastMoved_ = true;
        ASSERT_TRUE(shell("ip route add default via " + networks.front().farAddress + " dev " +
                          networks.front().near));
    }

    static int searchSocket() { return ::socket(AF_INET, SOCK_DGRAM, 0); }

    static sockaddr_in searchDestination() {
        sockaddr_in destination{};
        destination.sin_family = AF_INET;
        destination.sin_port = htons(1900);
        destination.sin_addr.s_addr = htonl(hostOrder("239.255.255.250"));
        return destination;
    }

private:
    std::vector<Network> made_;
    bool multicastMoved_ = false;
};

TEST_F(DiscoveryInterfaces, FindsTheSpeakersOfEveryNetworkNotOnlyTheDefaultRoutes) {
    ASSERT_NO_FATAL_FAILURE(make({kNetworkA, kNetworkB, kNetworkC}));
    // A carries the default route and no speaker; B and C hold two each, one of C's answering with a location
    // B's also gives (kept once).
    FarSide a(kNetworkA, {});
    FarSide b(kNetworkB, {location(kNetworkB.farAddress, 1), location(kNetworkB.farAddress, 2)});
    FarSide c(kNetworkC, {location(kNetworkC.farAddress, 1), location(kNetworkB.farAddress, 2)});
    ASSERT_TRUE(a.ready() && b.ready() && c.ready());

    // Today's single send by the system's route reaches A alone: the namespace shows the fault.
    const int socket = searchSocket();
    Discovery::sendSearches(socket, searchDestination(), {});
    std::this_thread::sleep_for(100ms);
    ::close(socket);
    EXPECT_EQ(a.arrivals().size(), 1u);
    EXPECT_EQ(b.arrivals().size(), 0u);
    EXPECT_EQ(c.arrivals().size(), 0u);

    const auto aBefore = a.arrivals().size();
    const auto began = steady_clock::now();
    const auto found = Discovery::searchLocations(400ms);
    const auto took = steady_clock::now() - began;
    std::this_thread::sleep_for(100ms); // a late request would have arrived by now

    const std::set<QUrl> expected = {url(location(kNetworkB.farAddress, 1)),
                                     url(location(kNetworkB.farAddress, 2)),
                                     url(location(kNetworkC.farAddress, 1))};
    EXPECT_EQ(std::set<QUrl>(found.begin(), found.end()), expected);
    EXPECT_EQ(found.size(), 3u) << "each location once";
    // The window is as long with three networks as with one.
    EXPECT_GE(took, 400ms);
    EXPECT_LT(took, 600ms);

    std::set<std::string> ports;
    struct Side {
        const FarSide* side;
        const Network& network;
    };
    for (const auto& [side, network] : {Side{&a, kNetworkA}, Side{&b, kNetworkB}, Side{&c, kNetworkC}}) {
        auto arrivals = side->arrivals();
        arrivals.erase(arrivals.begin(),
                       arrivals.begin() + static_cast<std::ptrdiff_t>(side == &a ? aBefore : 0));
        ASSERT_EQ(arrivals.size(), 2u) << network.near;
        for (const auto& arrival : arrivals) {
            EXPECT_EQ(arrival.payload, Discovery::searchRequest()) << network.near;
            EXPECT_EQ(arrival.source.substr(0, arrival.source.find(':')), network.nearAddress);
            ports.insert(arrival.source.substr(arrival.source.find(':')));
        }
        EXPECT_LT(arrivals[0].when - began, 100ms) << network.near;
        EXPECT_GE(arrivals[1].when - began, 195ms) << network.near;
        EXPECT_LT(arrivals[1].when - began, 400ms) << network.near;
    }
    EXPECT_EQ(ports.size(), 1u) << "one socket sends every request and hears every answer";
}

TEST_F(DiscoveryInterfaces, WithOneNetworkTheWireCarriesTheSameTwoRequestsAsBefore) {
    ASSERT_NO_FATAL_FAILURE(make({kNetworkB}));
    FarSide b(kNetworkB, {location(kNetworkB.farAddress, 1)});
    ASSERT_TRUE(b.ready());

    const auto began = steady_clock::now();
    const auto found = Discovery::searchLocations(400ms);
    std::this_thread::sleep_for(100ms);

    EXPECT_EQ(found, std::vector<QUrl>{url(location(kNetworkB.farAddress, 1))});
    const auto arrivals = b.arrivals();
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_EQ(arrivals[0].payload, Discovery::searchRequest());
    EXPECT_EQ(arrivals[1].payload, Discovery::searchRequest());
    EXPECT_EQ(arrivals[0].source, arrivals[1].source);
    EXPECT_EQ(arrivals[0].source.substr(0, arrivals[0].source.find(':')), kNetworkB.nearAddress);
    EXPECT_LT(arrivals[0].when - began, 100ms);
    EXPECT_GE(arrivals[1].when - began, 195ms);
}

TEST_F(DiscoveryInterfaces, AnInterfaceThatRefusesIsLoggedAndTheOthersStillSearched) {
    ASSERT_NO_FATAL_FAILURE(make({kNetworkB}));
    FarSide b(kNetworkB, {});
    ASSERT_TRUE(b.ready());

    // An interface that went away after the list was read: its address is no longer the machine's.
    LogCapture capture;
    const int socket = searchSocket();
    Discovery::sendSearches(
        socket, searchDestination(),
        {{u"gone0"_s, hostOrder("10.250.1.1")}, {u"tsB"_s, hostOrder(kNetworkB.nearAddress)}});
    std::this_thread::sleep_for(100ms);
    ::close(socket);

    EXPECT_EQ(capture.linesOf(Log::discovery()),
              (std::vector<LogLine>{Log::discovery().line(
                  LogLevel::error, u"search not sent on gone0: %1"_s.arg(EADDRNOTAVAIL))}));
    ASSERT_EQ(b.arrivals().size(), 1u);
    EXPECT_EQ(b.arrivals().front().payload, Discovery::searchRequest());
}

} // namespace
} // namespace tessary
