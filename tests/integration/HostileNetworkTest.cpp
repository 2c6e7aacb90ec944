// A hostile device on the network, against the real transport and discovery: a location whose host name
// never resolves, and a flood of forged search answers. Each must leave discovery bounded in time and the
// event loop free to run.
//
// Names resolve here through a resolver that never answers: the program runs in a mount namespace of its
// own (set up once, before any test) where /etc/resolv.conf names 127.0.0.53, at which a socket of this
// program takes every query and answers none. That is why these tests are a program of their own.
#include "SonosKit/Discovery.h"
#include "SonosKit/URLSessionTransport.h"

#include "tests/support/LogCapture.h"
#include "tests/support/LoopGapMeter.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SSDPForger.h"
#include "tests/support/SimulatorFixture.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

using test::LoopGapMeter;
using test::simulatedSpeaker;
using Kind = TransportError::Kind;

constexpr char kUnresolvableHost[] = "speaker-that-never-resolves.test";

// The resolver that never answers, for the whole program. Counts the queries it swallows.
class SilentResolver final : public ::testing::Environment {
public:
    static std::atomic<int>& queries() {
        static std::atomic<int> count = 0;
        return count;
    }

    void SetUp() override {
        ASSERT_TRUE(test::onlyLoopback()) << "run this program through scripts/in-private-network";
        // A mount namespace of our own, private, so the bind mount below is seen by this process alone.
        ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
        ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
        ASSERT_TRUE(folder_.isValid());
        const QByteArray path = folder_.filePath(u"resolv.conf"_s).toLocal8Bit();
        {
            std::FILE* file = std::fopen(path.constData(), "w");
            ASSERT_NE(file, nullptr);
            // One try that waits far longer than any test: an exchange that joined the resolver would hang.
            std::fputs("nameserver 127.0.0.53\noptions timeout:30 attempts:1\n", file);
            std::fclose(file);
        }
        ASSERT_EQ(::mount(path.constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);

        socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        ::inet_pton(AF_INET, "127.0.0.53", &address.sin_addr);
        ASSERT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd waiting{socket_, POLLIN, 0};
                char buffer[512];
                if (::poll(&waiting, 1, 50) > 0 && ::recv(socket_, buffer, sizeof buffer, 0) > 0) {
                    ++queries();
                }
            }
        });
    }

    void TearDown() override {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (socket_ >= 0) {
            ::close(socket_);
        }
    }

private:
    QTemporaryDir folder_;
    int socket_ = -1;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

const auto* const kResolver = ::testing::AddGlobalTestEnvironment(new SilentResolver);

// A peer that takes every connection and never answers.
class SilentServer {
public:
    SilentServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }

    int connections = 0;

private:
    QTcpServer server_;
};

// Passes every exchange on and counts how many are under way at once.
class CountingTransport final : public HTTPTransport {
public:
    explicit CountingTransport(std::shared_ptr<HTTPTransport> inner) : inner_(std::move(inner)) {}

    Task<HTTPResult> send(HTTPRequest request) override {
        ++total;
        mostAtOnce = std::max(mostAtOnce, ++open_);
        auto result = co_await inner_->send(std::move(request));
        --open_;
        co_return result;
    }

    int total = 0;
    int mostAtOnce = 0;

private:
    std::shared_ptr<HTTPTransport> inner_;
    int open_ = 0;
};

class HostileNetwork : public test::SimulatorFixture {};

// The name is asked of the resolver, which never answers; however the exchange ends, it ends at once and
// the loop never waits for the resolver.
TEST_F(HostileNetwork, AnExchangeWithANameThatNeverResolvesEndsWithoutStallingTheLoop) {
    constexpr auto timeout = 400ms;
    enum class Ending { timesOut, cancelled, transportDestroyed };
    struct Row {
        const char* name;
        Ending ending;
        Kind kind;
    };
    const std::vector<Row> rows = {
        {"the transport's timeout", Ending::timesOut, Kind::timedOut},
        {"the job cancelled", Ending::cancelled, Kind::cancelled},
        {"the transport destroyed", Ending::transportDestroyed, Kind::other},
    };
    for (const auto& row : rows) {
        const int queriesBefore = SilentResolver::queries();
        auto transport = std::make_unique<URLSessionTransport>(timeout);
        HTTPRequest request;
        request.url =
            QUrl(u"http://%1:1400/xml/device_description.xml"_s.arg(QLatin1String(kUnresolvableHost)));
        LoopGapMeter meter;
        const auto began = executor.now();
        const auto result = run(transport->send(request), [&](JobHandle job) {
            if (row.ending == Ending::cancelled) {
                QTimer::singleShot(150ms, [job] { job.cancel(); });
            } else if (row.ending == Ending::transportDestroyed) {
                QTimer::singleShot(150ms, [&transport] { transport.reset(); });
            }
        });
        const auto took = executor.now() - began;

        ASSERT_TRUE(result.has_value()) << row.name;
        ASSERT_FALSE(*result) << row.name;
        EXPECT_EQ(result->error().kind, row.kind)
            << row.name << ": " << result->error().description.toStdString();
        EXPECT_LT(took, timeout + 600ms) << row.name;
        EXPECT_LT(meter.largest(), 250ms) << row.name << ": the event loop stood still";
        EXPECT_GT(SilentResolver::queries(), queriesBefore) << row.name << ": the resolver was never asked";
    }
}

// A location naming a host is refused before anything is resolved or sent; the speaker that answered with
// its address is found, and the search ends on time.
TEST_F(HostileNetwork, LocationsNamingAHostAreRefusedAndDiscoveryEndsOnTime) {
    constexpr auto listen = 300ms;
    sim::Household household;
    household.speakers = {simulatedSpeaker(u"Kitchen"_s, u"000E58A10001"_s, u"127.0.0.2"_s)};
    ASSERT_NO_FATAL_FAILURE(start(std::move(household)));
    const QByteArray named = "http://" + QByteArray(kUnresolvableHost) + ":1400/xml/device_description.xml";
    test::SSDPForger forger(3, [&named](int i) { return named + "?" + QByteArray::number(i); });
    ASSERT_TRUE(forger.isListening());

    LogCapture capture;
    const int queriesBefore = SilentResolver::queries();
    LoopGapMeter meter;
    const auto began = executor.now();
    const auto devices = run(Discovery::discover(std::make_shared<URLSessionTransport>(1s), listen));
    const auto took = executor.now() - began;

    ASSERT_TRUE(devices.has_value());
    EXPECT_EQ(*devices,
              (std::vector<SonosDevice>{{u"uuid:RINCON_000E58A1000101400"_s, u"Kitchen"_s, u"127.0.0.2"_s}}));
    EXPECT_LT(took, listen + 1s);
    EXPECT_LT(meter.largest(), 250ms);
    EXPECT_EQ(SilentResolver::queries(), queriesBefore) << "nothing may be resolved";
    int refused = 0;
    for (const auto& line : capture.linesOf(Log::discovery())) {
        refused += line.message.startsWith(u"description location refused: http://"_s +
                                           QLatin1String(kUnresolvableHost))
                       ? 1
                       : 0;
    }
    EXPECT_EQ(refused, 3);
}

// Thousands of forged answers, each a new location at a peer that takes the connection and never answers:
// 256 locations are kept, 16 fetched at a time, and the fetch stage ends with the description timeout.
TEST_F(HostileNetwork, AFloodOfForgedAnswersIsCappedAndDiscoveryEndsOnTime) {
    constexpr auto listen = 400ms;
    constexpr auto transportTimeout = 1s;
    constexpr int forged = 3000;
    SilentServer silent;
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(silent.port()) + "/forged/";
    test::SSDPForger forger(
        forged, [&base](int i) { return base + QByteArray::number(i); }, 250ms);
    ASSERT_TRUE(forger.isListening());

    LogCapture capture;
    LoopGapMeter meter;
    auto transport =
        std::make_shared<CountingTransport>(std::make_shared<URLSessionTransport>(transportTimeout));
    const auto began = executor.now();
    const auto devices = run(Discovery::discover(transport, listen));
    const auto took = executor.now() - began;

    ASSERT_TRUE(devices.has_value());
    EXPECT_TRUE(devices->empty());
    EXPECT_TRUE(forger.isDone());
    EXPECT_LT(took, listen + Discovery::kDescriptionTimeout + 600ms);
    EXPECT_GE(took, listen + Discovery::kDescriptionTimeout - 200ms) << "the fetches ended too early";
    EXPECT_LT(meter.largest(), 250ms);
    EXPECT_EQ(transport->mostAtOnce, int(Discovery::kMaxFetchesInFlight));
    // Three rounds of 16 fit in the stage, the last cut short by its end.
    EXPECT_EQ(transport->total, 3 * int(Discovery::kMaxFetchesInFlight));
    EXPECT_EQ(silent.connections, transport->total);

    std::vector<std::string> texts;
    for (const auto& line : capture.linesOf(Log::discovery())) {
        texts.push_back(line.message.toStdString());
    }
    EXPECT_THAT(texts, ::testing::Contains(::testing::MatchesRegex(
                           "SSDP kept 256 location\\(s\\), dropped [0-9]+ answer\\(s\\) beyond that")));
    EXPECT_THAT(texts, ::testing::Contains("SSDP found 256 location(s)"));
    EXPECT_THAT(texts,
                ::testing::Contains(::testing::MatchesRegex("[0-9]+ location\\(s\\) not fetched in time")));
}

} // namespace
} // namespace tessary
