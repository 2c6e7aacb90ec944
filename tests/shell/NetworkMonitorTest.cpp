// The network monitor against the kernel: links and addresses are added and removed inside the private
// network (a veth pair, whose ends have a carrier only while both are up), and the monitor must notice each
// change and call back exactly when the tracker counts it.
#include "shell/NetworkMonitor.h"

#include "platform/ManualExecutor.h"
#include "platform/QtExecutor.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NetworkPathPrinter.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/QtApplicationTest.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

class NetworkMonitorTest : public test::QtApplicationTest {
protected:
    void SetUp() override { TESSARY_REQUIRE_PRIVATE_NETWORK(); }

    void TearDown() override {
        // Deleting one end of the pair removes both; harmless when the test already did.
        QProcess::execute(ipCommand(), {u"link"_s, u"del"_s, u"v0"_s});
    }

    static QString ipCommand() {
        return QStandardPaths::findExecutable(u"ip"_s, {u"/usr/sbin"_s, u"/sbin"_s, u"/usr/bin"_s});
    }

    static void ip(const QStringList& arguments) {
        ASSERT_EQ(QProcess::execute(ipCommand(), arguments), 0) << arguments.join(u' ').toStdString();
    }

    // Runs until the monitor has read the interfaces again after `readsBefore` reads and found `path`.
    bool reads(const NetworkPath& path, size_t readsBefore) {
        return waitFor([&] { return paths.size() > readsBefore && paths.back() == path; });
    }

    // A monitor that counts its calls and records every path it reads.
    NetworkMonitor watch() {
        return NetworkMonitor(
            executor, [this] { ++changes; },
            [this] {
                paths.push_back(NetworkMonitor::currentNetworkPath());
                return paths.back();
            });
    }

    QtExecutor executor;
    std::vector<NetworkPath> paths; // every path the monitor read, in order
    int changes = 0;
};

TEST_F(NetworkMonitorTest, LinkAndAddressChangesAreReadAndOnlyTrackedChangesCallBack) {
    NetworkMonitor monitor = watch();
    ASSERT_TRUE(monitor.isWatching());
    ASSERT_EQ(paths, std::vector<NetworkPath>{NetworkPath{}})
        << "loopback alone is an empty set, read at once";

    struct Step {
        const char* name;
        std::vector<QStringList> commands;
        NetworkPath path;
        int changes;
    };
    const Step steps[] = {
        {"one end up with an address, but no carrier",
         {{u"link"_s, u"add"_s, u"v0"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, u"v1"_s},
          // No automatic IPv6 link-local addresses: each step decides which addresses exist.
          {u"link"_s, u"set"_s, u"v0"_s, u"addrgenmode"_s, u"none"_s},
          {u"link"_s, u"set"_s, u"v1"_s, u"addrgenmode"_s, u"none"_s},
          {u"address"_s, u"add"_s, u"10.9.0.1/24"_s, u"dev"_s, u"v0"_s},
          {u"link"_s, u"set"_s, u"v0"_s, u"up"_s}},
         {},
         0},
        {"the other end up: the network is there",
         {{u"link"_s, u"set"_s, u"v1"_s, u"up"_s}},
         {true, {u"v0"_s}},
         1},
        {"a second address on the same interface changes nothing",
         {{u"address"_s, u"add"_s, u"10.9.0.2/24"_s, u"dev"_s, u"v0"_s}},
         {true, {u"v0"_s}},
         1},
        {"an IPv6 address makes a second usable interface",
         {{u"address"_s, u"add"_s, u"fd00::2/64"_s, u"dev"_s, u"v1"_s, u"nodad"_s}},
         {true, {u"v0"_s, u"v1"_s}},
         2},
        {"taking a link down loses the network, which is no change to act on",
         {{u"link"_s, u"set"_s, u"v1"_s, u"down"_s}},
         {},
         2},
        {"up again, without the IPv6 address the kernel flushed",
         {{u"link"_s, u"set"_s, u"v1"_s, u"up"_s}},
         {true, {u"v0"_s}},
         3},
        {"the link removed", {{u"link"_s, u"del"_s, u"v0"_s}}, {}, 3},
    };
    for (const auto& step : steps) {
        const size_t before = paths.size();
        for (const auto& command : step.commands) {
            ip(command);
        }
        ASSERT_TRUE(reads(step.path, before)) << step.name;
        EXPECT_EQ(changes, step.changes) << step.name;
    }
}

// Announcements nobody reads in time overflow the socket and the kernel drops the rest; the monitor must
// still read the interfaces, and keep listening afterwards.
TEST_F(NetworkMonitorTest, AnOverrunIsFollowedByAFullReadAndListeningGoesOn) {
    LogCapture log;
    NetworkMonitor monitor = watch();
    // Far more announcements than the socket's buffer holds, all while the event loop is not running.
    QTemporaryFile batch;
    ASSERT_TRUE(batch.open());
    batch.write("link add v0 type veth peer name v1\n"
                "link set v0 addrgenmode none\nlink set v1 addrgenmode none\n");
    for (int i = 0; i < 2000; ++i) {
        batch.write(
            QStringLiteral("address add 10.10.%1.%2/32 dev v0\n").arg(i / 250).arg(i % 250 + 1).toUtf8());
    }
    batch.write("link set v0 up\nlink set v1 up\n");
    batch.close();
    ip({u"-batch"_s, batch.fileName()});

    ASSERT_TRUE(reads({true, {u"v0"_s}}, 1));
    EXPECT_EQ(changes, 1);
    EXPECT_THAT(
        log.lines(),
        testing::Contains(Log::app().line(
            LogLevel::info, u"network monitor: announcements overran the socket; reading all interfaces"_s)))
        << "the socket never overran, so this test shows nothing";

    ip({u"link"_s, u"set"_s, u"v1"_s, u"down"_s});
    ASSERT_TRUE(reads({}, paths.size()));
    ip({u"link"_s, u"set"_s, u"v1"_s, u"up"_s});
    ASSERT_TRUE(reads({true, {u"v0"_s}}, paths.size()));
    EXPECT_EQ(changes, 2);
}

// When a burst is read, in virtual instants: 200 ms after the latest announcement, never more than 2 s after
// the first one not yet read.
TEST(QuietPeriod, ActsAfterTheQuietOrAtTheLongestWait) {
    using std::chrono::milliseconds;
    const Instant zero{};
    struct Step {
        int at;  // ms: an announcement, or (negative) the read done at -at ms
        int due; // ms: when the read is due after an announcement
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"one announcement", {{0, 200}}},
        {"a burst is read once, after its last", {{0, 200}, {50, 250}, {120, 320}}},
        {"a stream every 100 ms is read 2 s after its start",
         {{0, 200}, {1700, 1900}, {1800, 2000}, {1900, 2000}}},
        {"however close to the limit", {{0, 200}, {1999, 2000}, {2000, 2000}}},
        // A timer with a negative interval would never fire, and the read would wait for ever.
        {"heard when the read was already due, and not yet done", {{0, 200}, {1900, 2000}, {2300, 2300}}},
        {"after a read the next announcement starts anew",
         {{0, 200}, {1900, 2000}, {-2000, 0}, {2050, 2250}, {4000, 4050}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QuietPeriod period{.quiet = NetworkMonitor::quietPeriod, .longest = NetworkMonitor::longestWait};
        for (const Step& step : row.steps) {
            if (step.at < 0) {
                period.acted();
                continue;
            }
            EXPECT_EQ(period.heard(zero + milliseconds(step.at)), zero + milliseconds(step.due)) << step.at;
        }
    }
}

// The monitor's own timeline in virtual time: announcements heard at given instants, and the instants at
// which it reads the interfaces (beyond the read at construction). The kernel's socket is open but never
// read here: the event loop does not run.
TEST_F(NetworkMonitorTest, ReadsOnceABurstIsQuietOrHasGoneOnForTheLongestWait) {
    using std::chrono::milliseconds;
    struct Row {
        const char* name;
        std::vector<int> heard; // ms after the start
        std::vector<int> reads; // ms after the start
    };
    const Row rows[] = {
        {"one announcement", {0}, {200}},
        {"a burst is read once, after its last", {0, 50, 120}, {320}},
        {"a stream every 100 ms is read 2 s after its start, then again",
         {0,    100,  200,  300,  400,  500,  600,  700,  800,  900,  1000,
          1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2100},
         {2000, 2300}},
        {"announcements after a read start a new burst", {0, 500, 550}, {200, 750}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ManualExecutor virtualTime;
        const Instant start = virtualTime.now();
        std::vector<int> reads;
        NetworkMonitor monitor(
            virtualTime, [] {},
            [&] {
                reads.push_back(
                    int(std::chrono::duration_cast<milliseconds>(virtualTime.now() - start).count()));
                return NetworkPath{};
            });
        ASSERT_EQ(reads, std::vector<int>{0}) << "the first read is at once";
        reads.clear();
        for (const int at : row.heard) {
            virtualTime.advance(start + milliseconds(at) - virtualTime.now());
            monitor.heard();
        }
        virtualTime.runUntilIdle();
        EXPECT_EQ(reads, row.reads);
    }
}

// A steady stream of announcements, one every 50 ms, is never quiet for 200 ms: the interfaces are read all
// the same, at most the longest wait after the stream began and after each read. (Before, nothing was read
// until the stream stopped.)
TEST_F(NetworkMonitorTest, AStreamOfAnnouncementsIsReadAtLeastEveryLongestWait) {
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> reads; // ms on `clock`
    NetworkMonitor monitor(
        executor, [] {},
        [&] {
            reads.push_back(clock.elapsed());
            return NetworkMonitor::currentNetworkPath();
        });
    ip({u"link"_s, u"add"_s, u"v0"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, u"v1"_s});
    ip({u"link"_s, u"set"_s, u"v0"_s, u"addrgenmode"_s, u"none"_s});
    ASSERT_TRUE(waitFor([&] { return reads.size() > 1; })) << "the new link is read";
    ASSERT_TRUE(waitFor([&] { return clock.elapsed() > reads.back() + 500; }));

    // One `ip` takes the commands as they come, so an announcement costs no process start.
    QProcess stream;
    stream.start(ipCommand(), {u"-force"_s, u"-batch"_s, u"-"_s});
    ASSERT_TRUE(stream.waitForStarted());
    const size_t readsBefore = reads.size();
    std::vector<qint64> sent;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const int n = int(sent.size());
        stream.write(u"address add 10.12.%1.%2/32 dev v0\n"_s.arg(n / 250).arg(n % 250 + 1).toUtf8());
        sent.push_back(clock.elapsed());
    });
    tick.start(50);
    constexpr qint64 streamFor = 4500;
    const qint64 began = clock.elapsed();
    waitFor([&] { return clock.elapsed() >= began + streamFor; },
            std::chrono::milliseconds(streamFor + 1000));
    tick.stop();
    stream.closeWriteChannel();
    stream.waitForFinished();

    // The timers run late on a busy machine; a wait cut short by a pause in the stream is no fault.
    constexpr qint64 lateness = 500;
    std::vector<qint64> during(reads.begin() + qsizetype(readsBefore), reads.end());
    std::erase_if(during, [&](qint64 at) { return at > sent.back(); });
    ASSERT_FALSE(during.empty()) << "nothing was read while the stream went on; " << sent.size()
                                 << " announcements from " << sent.front() << " to " << sent.back()
                                 << " ms, reads at " << testing::PrintToString(reads);
    qint64 previous = sent.front();
    for (const qint64 at : during) {
        EXPECT_LE(at - previous, NetworkMonitor::longestWait.count() + lateness);
        previous = at;
    }
    EXPECT_LE(sent.back() - previous, NetworkMonitor::longestWait.count() + lateness) << "and reads go on";
}

} // namespace
} // namespace tessary
