#include "SonosKit/Discovery.h"

#include "platform/Job.h"
#include "platform/ManualExecutor.h"
#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RunTask.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

// Kernel receive timestamps are on the wall clock.
using Clock = std::chrono::system_clock;

// Stands where the speakers' SSDP responders stand: joined to 239.255.255.250 on loopback at port 1900. It
// records every datagram with the kernel's time of arrival (so that the listener thread's own scheduling
// does not blur the timeline) and answers each with `answers`, sent back to the sender.
class SearchListener {
public:
    // One received datagram. Its time is the kernel's receive stamp when an SCM_TIMESTAMPNS
    // control message came with it, and otherwise the wall clock read just after recvmsg returned.
    struct Arrival {
        Clock::time_point at;
        QByteArray payload;
    };

    // Setup problems are checked with EXPECT rather than ASSERT, because ASSERT cannot return from
    // a constructor. A failed bind or join therefore marks the test failed, but the receive thread
    // still starts.
    explicit SearchListener(std::vector<QByteArray> answers = {}) : answers_(std::move(answers)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        EXPECT_GE(fd_, 0);
        int yes = 1;
        EXPECT_EQ(::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes), 0);
        // Asks the kernel to attach a nanosecond receive timestamp to each datagram, which
        // listen() reads back from the control data.
        EXPECT_EQ(::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &yes, sizeof yes), 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(1900);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        ip_mreq membership{};
        ::inet_pton(AF_INET, "239.255.255.250", &membership.imr_multiaddr);
        ::inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
        EXPECT_EQ(::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership), 0)
            << std::strerror(errno);
        // The thread starts last, after fd_ is set, because listen() reads fd_ without the mutex.
        thread_ = std::thread([this] { listen(); });
    }

    // The loop checks stop_ at least once per 10 ms poll, so join() waits for about one poll at
    // most. The descriptor is closed only after the join, so the thread never uses a closed fd.
    ~SearchListener() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

    // Returns a copy taken under the lock, so a test can read while the thread is still appending.
    std::vector<Arrival> arrivals() const {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }

private:
    void listen() {
        char buffer[2048];
        while (!stop_) {
            pollfd waiting{fd_, POLLIN, 0};
            // The 10 ms timeout bounds how long a stop request goes unseen. Timeouts and poll
            // errors both simply go round the loop again.
            if (::poll(&waiting, 1, 10) <= 0) {
                continue;
            }
            sockaddr_in from{};
            iovec data{buffer, sizeof buffer};
            // Room for exactly one control message holding a timespec. It is aligned as the CMSG
            // macros require.
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
            msghdr message{};
            message.msg_name = &from;
            message.msg_namelen = sizeof from;
            message.msg_iov = &data;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            // Datagrams longer than the 2048-byte buffer are cut to its size.
            const auto received = ::recvmsg(fd_, &message, 0);
            if (received < 0) {
                continue;
            }
            // Fallback time, used only if no timestamp message is found below.
            Clock::time_point at = Clock::now();
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec stamp{};
                    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                    // Turns the timespec into a system_clock time since the epoch. For example,
                    // tv_sec 10 and tv_nsec 500000000 give 10.5 s after the epoch.
                    at = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
                        std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
                }
            }
            {
                std::lock_guard lock(mutex_);
                // Stores only the bytes actually received, not the whole buffer.
                arrivals_.push_back({at, QByteArray(buffer, received)});
            }
            // Every configured answer is sent to each received datagram's sender. Two search
            // requests therefore bring every answer twice. Send errors are ignored.
            for (const auto& answer : answers_) {
                ::sendto(fd_, answer.constData(), static_cast<std::size_t>(answer.size()), 0,
                         reinterpret_cast<sockaddr*>(&from), message.msg_namelen);
            }
        }
    }

    int fd_ = -1;
    std::vector<QByteArray> answers_;
    // Written by the destructor and read by the receive thread, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards arrivals_ only. answers_ and fd_ are not changed after construction.
    mutable std::mutex mutex_;
    std::vector<Arrival> arrivals_;
};

// A complete SSDP search response in which only the LOCATION header varies.
QByteArray ssdpAnswer(const QByteArray& location) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age = 1800\r\nEXT:\r\nLOCATION: " + location +
           "\r\nSERVER: Linux UPnP/1.0 Sonos/78.1-52020 (ZPS18)\r\nST: "
           "urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
           "USN: uuid:RINCON_000E58A0B1C201400::urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";
}

// The windows 600 ms and 250 ms expect two requests, and 200 ms and 120 ms expect one. A second
// request is sent only when the window runs longer than 200 ms, so the 200 ms row, ending exactly
// where the second would be due, sends one.
TEST(SSDPSearch, SendsTheRequestTwice200msApartUnlessTheWindowIsShorter) {
    TESSARY_REQUIRE_PRIVATE_NETWORK();
    struct Row {
        Duration listen;
        std::size_t requests;
    };
    for (const auto& row : std::initializer_list<Row>{{600ms, 2}, {250ms, 2}, {200ms, 1}, {120ms, 1}}) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(row.listen).count();
        SearchListener listener;
        const auto start = Clock::now();
        const auto found = Discovery::searchLocations(row.listen);
        const auto took = Clock::now() - start;
        // Arrivals are recorded on the listener's thread, so a short pause lets the last datagram
        // be stored before reading.
        std::this_thread::sleep_for(50ms); // let the listener catch up
        const auto arrivals = listener.arrivals();

        // This listener has no answers, so nothing can be found.
        EXPECT_TRUE(found.empty()) << ms;
        EXPECT_GE(took, row.listen) << ms;
        // The search lasts at least its window and ends less than 250 ms after it.
        EXPECT_LT(took, row.listen + 250ms) << ms;
        ASSERT_EQ(arrivals.size(), row.requests) << ms;
        // The first request leaves within 100 ms of the call.
        EXPECT_LT(arrivals[0].at - start, 100ms) << ms;
        for (const auto& arrival : arrivals) {
            EXPECT_EQ(arrival.payload, Discovery::searchRequest()) << ms;
        }
        if (row.requests == 2) {
            // Measured from before the search began: the first request may leave a little late on a busy
            // machine, the second never before 200 ms.
            const auto second = arrivals[1].at - start;
            EXPECT_GE(second, 199ms) << ms;
            EXPECT_LT(second, 300ms) << ms;
        }
    }
}

// Of the four answers, the second has no LOCATION header and the third has a host with a space.
// Only the first and fourth are usable, and each is expected once, in the order it first arrived.
TEST(SSDPSearch, CollectsEachLocationOnceInOrderOfFirstArrival) {
    TESSARY_REQUIRE_PRIVATE_NETWORK();
    // Every answer comes twice, once per request; two are not usable.
    SearchListener listener({
        ssdpAnswer("http://127.0.0.2:1400/xml/device_description.xml"),
        "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n",
        ssdpAnswer("http://bad host/"),
        ssdpAnswer("http://127.0.0.3:1400/xml/device_description.xml"),
    });
    const auto found = Discovery::searchLocations(500ms);
    EXPECT_EQ(found, (std::vector<QUrl>{QUrl(u"http://127.0.0.2:1400/xml/device_description.xml"_s),
                                        QUrl(u"http://127.0.0.3:1400/xml/device_description.xml"_s)}));
    // A 500 ms window is longer than 200 ms, so two requests are sent, and every answer comes back
    // twice.
    EXPECT_EQ(listener.arrivals().size(), 2u);
}

// A minimal device description that carries only a room name and a UDN.
QByteArray description(const char* udn, const char* room) {
    return QByteArray(R"(<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0"><device>)") +
           "<roomName>" + room + "</roomName><UDN>" + udn + "</UDN></device></root>";
}

// The whole run: search on loopback, descriptions from memory, merge, log.
TEST(Discovery, DiscoverSearchesFetchesEveryLocationAndMerges) {
    TESSARY_REQUIRE_PRIVATE_NETWORK();
    SearchListener listener({
        ssdpAnswer("http://127.0.0.2:1400/xml/device_description.xml"),
        ssdpAnswer("http://127.0.0.3:1400/xml/device_description.xml"),
        ssdpAnswer("http://127.0.0.4:1400/xml/device_description.xml"),
        ssdpAnswer("http://127.0.0.5:1400/xml/device_description.xml"),
        ssdpAnswer("http://127.0.0.6:1400/xml/device_description.xml"),
    });
    auto transport = std::make_shared<test::FakeHTTPTransport>([](const HTTPRequest& request) {
        const QString host = request.url.host();
        if (host == u"127.0.0.2" || host == u"127.0.0.3") { // one player answering from two addresses
            return test::FakeHTTPTransport::reply(200, description("uuid:RINCON_B", "Living Room"));
        }
        if (host == u"127.0.0.4") {
            return test::FakeHTTPTransport::reply(404);
        }
        if (host == u"127.0.0.5") {
            return test::FakeHTTPTransport::failure(TransportError::Kind::timedOut, u"no data for 3 s"_s);
        }
        return test::FakeHTTPTransport::reply(200, description("uuid:RINCON_A", "Bedroom"));
    });
    LogCapture capture;
    const auto devices = test::runToEnd(Discovery::discover(transport, 400ms));
    // The two locations sharing a UDN merge into one device that keeps 127.0.0.2. The 404 and the
    // timeout add no device.
    EXPECT_EQ(devices, (std::vector<SonosDevice>{{u"uuid:RINCON_A"_s, u"Bedroom"_s, u"127.0.0.6"_s},
                                                 {u"uuid:RINCON_B"_s, u"Living Room"_s, u"127.0.0.2"_s}}));
    // One fetch per location, including both addresses of the same player.
    EXPECT_EQ(transport->requests().size(), 5u);
    // Only the timeout is logged, at debug level. The 404 adds no log line.
    EXPECT_EQ(capture.lines(),
              (std::vector<LogLine>{
                  Log::discovery().line(LogLevel::info, u"SSDP found 5 location(s)"_s),
                  Log::discovery().line(LogLevel::debug, u"description fetch failed: no data for 3 s"_s),
              }));
}

// Cancelling the caller leaves the search to run to its deadline but ends the description fetches, which
// then give nothing.
TEST(Discovery, CancellingTheCallerEndsTheFetchesNotTheSearch) {
    TESSARY_REQUIRE_PRIVATE_NETWORK();
    SearchListener listener({ssdpAnswer("http://127.0.0.2:1400/xml/device_description.xml")});
    auto transport = std::make_shared<test::FakeHTTPTransport>(
        [](const HTTPRequest&) { return test::FakeHTTPTransport::reply(200, description("uuid:A", "Den")); });
    LogCapture capture;
    ManualExecutor executor;
    std::optional<std::vector<SonosDevice>> devices;
    // The coroutine runs on a ManualExecutor, so the test decides when it makes progress.
    auto job = spawn(executor,
                     [](std::shared_ptr<HTTPTransport> transport,
                        std::optional<std::vector<SonosDevice>>& devices) -> Task<void> {
                         devices = co_await Discovery::discover(std::move(transport), 300ms);
                     }(transport, devices));
    // runReady() starts the task up to its first suspension, so the search is under way when the
    // job is cancelled.
    executor.runReady();
    job.cancel();
    const auto start = Clock::now();
    executor.runUntilIdle();
    // The lower bound is 250 ms against a 300 ms window, showing that the cancel did not cut the
    // search short.
    EXPECT_GE(Clock::now() - start, 250ms) << "the search must run to its deadline";
    // discover still returns, with an empty list rather than no value, because the single fetch
    // was cancelled.
    EXPECT_EQ(devices, std::vector<SonosDevice>{});
    EXPECT_EQ(capture.lines(),
              (std::vector<LogLine>{
                  Log::discovery().line(LogLevel::info, u"SSDP found 1 location(s)"_s),
                  Log::discovery().line(LogLevel::debug, u"description fetch failed: cancelled"_s),
              }));
}

TEST(SSDPSearch, ASocketThatCannotBeOpenedIsLoggedAndFindsNothing) {
    TESSARY_REQUIRE_PRIVATE_NETWORK();
    rlimit previous{};
    // The current limit is saved so that it can be put back.
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &previous), 0);
    rlimit none = previous;
    none.rlim_cur = 0; // no new descriptor at all: socket() fails with EMFILE
    LogCapture capture;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const auto found = Discovery::searchLocations(100ms);
    // The limit is restored before any EXPECT, so failure reports and later tests have descriptors
    // again.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &previous), 0);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(
        capture.lines(),
        (std::vector<LogLine>{Log::discovery().line(LogLevel::error, u"socket() failed: %1"_s.arg(EMFILE))}));
}

} // namespace
} // namespace tessary
