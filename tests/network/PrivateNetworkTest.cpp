/*
 * Checks that the test process sees only the loopback interface, and that a datagram sent to the
 * SSDP multicast group from a plain socket reaches a listener that joined the group on loopback.
 * Socket holds one UDP descriptor for a test's scope.
 */
#include "tests/support/PrivateNetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Opens a UDP socket when built and closes it when destroyed; a failed open leaves fd negative,
// which each test asserts against.
struct Socket {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ~Socket() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

TEST(PrivateNetwork, HasOnlyLoopback) {
    EXPECT_EQ(tessary::test::networkInterfaces(), std::vector<std::string>{"lo"});
}

// Discovery sends its search from an unbound socket with no options to the SSDP group; inside the private
// network that datagram must reach a listener that joined the group on loopback.
TEST(PrivateNetwork, MulticastToTheSearchGroupReachesALoopbackListener) {
    TESSARY_REQUIRE_PRIVATE_NETWORK();

    Socket listener;
    ASSERT_GE(listener.fd, 0);
    int yes = 1;
    ASSERT_EQ(::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes), 0);
    sockaddr_in bindAddress{};
    bindAddress.sin_family = AF_INET;
    bindAddress.sin_port = htons(1900);
    // Binding to any address rather than the group lets the datagram sent to the group on port
    // 1900 arrive here.
    bindAddress.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&bindAddress), sizeof bindAddress), 0)
        << std::strerror(errno);
    ip_mreq membership{};
    ::inet_pton(AF_INET, "239.255.255.250", &membership.imr_multiaddr);
    ::inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
    ASSERT_EQ(::setsockopt(listener.fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership), 0)
        << std::strerror(errno);

    // Left unbound and without options, as discovery's own search socket is.
    Socket sender;
    ASSERT_GE(sender.fd, 0);
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(1900);
    ::inet_pton(AF_INET, "239.255.255.250", &destination.sin_addr);
    const std::string payload = "M-SEARCH * HTTP/1.1\r\n\r\n";
    ASSERT_EQ(::sendto(sender.fd, payload.data(), payload.size(), 0,
                       reinterpret_cast<sockaddr*>(&destination), sizeof destination),
              static_cast<ssize_t>(payload.size()))
        << std::strerror(errno);

    pollfd waiting{listener.fd, POLLIN, 0};
    // Waits up to 2000 ms; with one descriptor, 1 means it became readable.
    ASSERT_EQ(::poll(&waiting, 1, 2000), 1) << "the datagram never arrived";
    char buffer[256] = {};
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const auto received =
        ::recvfrom(listener.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // A failed recvfrom returns -1, so the length is clamped to 0 to keep the string valid.
    EXPECT_EQ(std::string(buffer, received > 0 ? static_cast<size_t>(received) : 0), payload);
    char fromText[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, fromText, sizeof fromText);
    // rfind at position 0 tests the prefix: the sender must be a 127.x loopback address.
    EXPECT_EQ(std::string(fromText).rfind("127.", 0), 0u) << fromText;
}

} // namespace
