// The callback listener over real sockets on loopback: what it accepts, what it refuses and how, and that it
// stays up and within its bounds whatever a peer sends. Speakers are played by sockets bound to their
// loopback addresses, so the listener sees the sender it would see on a real network.
#include "SonosKit/EventListener.h"

#include "tests/support/EventLoopRun.h"
#include "tests/support/PrivateNetwork.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

// Only kSpeaker is tied to the SID held in SetUp. kStranger is a second loopback source, so a
// correct NOTIFY from it shows that the sender's address alone is enough to draw a 412.
const QString kSpeaker = u"127.0.0.2"_s;
const QString kStranger = u"127.0.0.9"_s;
// SetUp holds this SID for kSpeaker. The table, the partial-body test and the deadline test all
// send it, and they expect it back in events whenever the listener accepts.
const QString kSID = u"uuid:RINCON_000E58A0000101400_sub0000000001"_s;

// One client connection from a given source address.
class Client {
public:
    // Binding to `from` with port 0 fixes the source address the listener sees and lets the system
    // choose the port. Connecting is asynchronous, so nothing is known until connected() spins the
    // loop. A reset or a refusal raises errorOccurred rather than disconnected, so both count as
    // closed.
    Client(const QString& from, quint16 port) {
        socket_.bind(QHostAddress(from), 0);
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received += socket_.readAll(); });
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { closed = true; });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this] { closed = true; });
        socket_.connectToHost(QHostAddress::LocalHost, port);
    }
    // Spins the event loop until the socket reports ConnectedState, and returns false after 2 s
    // without it.
    bool connected() {
        return test::spinUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; }, 2s);
    }
    void send(const QByteArray& bytes) { socket_.write(bytes); }
    // The 2 s default suits requests that get answered. The deadline test passes a longer limit,
    // because an idle connection only closes at the listener's deadline.
    bool waitClosed(std::chrono::milliseconds limit = 2s) {
        return test::spinUntil([this] { return closed; }, limit);
    }
    // Returns the bytes up to the first CRLF. With no CRLF, indexOf gives -1 and left(-1) returns
    // the whole buffer, so an empty reply yields an empty line.
    QByteArray statusLine() const { return received.left(received.indexOf("\r\n")); }

    QByteArray received;
    bool closed = false;

private:
    QTcpSocket socket_;
};

// Members are built in declaration order: argc and argv before the QCoreApplication that keeps a
// reference to argc, and the application before the listener and any socket.
class EventListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before listen, so the check happens before any socket opens.
        TESSARY_REQUIRE_PRIVATE_NETWORK();
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        listener.hold(kSID, kSpeaker);
        // path and port are read once from the callback URL, so every request the tests build
        // targets this listener's own path.
        path = listener.callbackURL()->path().toUtf8();
        port = quint16(listener.callbackURL()->port());
    }

    // CONTENT-LENGTH follows the body's size. The default body is 16 bytes, which the bad-length
    // row rewrites. An empty body gives 0, which the oversize row rewrites. `extra` lands among
    // the headers, just before the blank line.
    QByteArray notify(const QByteArray& sid, const QByteArray& body = "<e:propertyset/>",
                      const QByteArray& extra = {}) const {
        return "NOTIFY " + path +
               " HTTP/1.1\r\nHOST: 127.0.0.1\r\nCONTENT-TYPE: text/xml\r\nNT: upnp:event\r\n"
               "NTS: upnp:propchange\r\nSID: " +
               sid + "\r\nSEQ: 0\r\nCONTENT-LENGTH: " + QByteArray::number(body.size()) + "\r\n" + extra +
               "\r\n" + body;
    }

    // Sends `request` from `from` and returns the status line it was answered with, once the listener closed.
    QByteArray exchange(const QString& from, const QByteArray& request) {
        // A failed connection, or a close not seen within 2 s, comes back as a readable string
        // instead of an assertion, so the table row that caused it is named.
        Client client(from, port);
        if (!client.connected()) {
            return "(no connection)";
        }
        client.send(request);
        if (!client.waitClosed()) {
            return "(still open)";
        }
        return client.statusLine();
    }

    int argc = 1;
    char name[32] = "tessary_sonoskit_network_tests";
    // argv points at writable arrays because QCoreApplication takes char**; the trailing nullptr
    // ends the list.
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    std::vector<QString> events;
    // Records each SID the listener delivers, in order; the tests compare the whole vector.
    EventListener listener{[this](const QString& sid) { events.push_back(sid); }};
    QByteArray path;
    quint16 port = 0;
};

TEST_F(EventListenerTest, AcceptsOnlyANotifyOnItsPathFromTheSpeakerWithTheSIDItHolds) {
    const QByteArray sid = kSID.toUtf8();
    // 17 KiB of filler and no blank line: the header block never ends, so only the 16 KiB bound
    // can produce the 400.
    const QByteArray hugeHead = "NOTIFY " + path + " HTTP/1.1\r\nX-Filler: " + QByteArray(17 * 1024, 'a');
    const struct {
        const char* name;
        QString from;
        QByteArray request;
        QByteArray status;
    } cases[] = {
        {"an event", kSpeaker, notify(sid), "HTTP/1.1 200 OK"},
        {"an empty event", kSpeaker, notify(sid, ""), "HTTP/1.1 200 OK"},
        {"another method", kSpeaker, "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed"},
        {"another path", kSpeaker, notify(sid).replace(path, "/tessary/events/0"), "HTTP/1.1 404 Not Found"},
        {"an unknown SID", kSpeaker, notify("uuid:somebody-else"), "HTTP/1.1 412 Precondition Failed"},
        {"a foreign address", kStranger, notify(sid), "HTTP/1.1 412 Precondition Failed"},
        {"another NT", kSpeaker, notify(sid).replace("NT: upnp:event", "NT: upnp:other"),
         "HTTP/1.1 412 Precondition Failed"},
        {"no NTS", kSpeaker, notify(sid).replace("NTS: upnp:propchange\r\n", ""), "HTTP/1.1 400 Bad Request"},
        {"no SID", kSpeaker, notify(sid).replace("SID: " + sid + "\r\n", ""), "HTTP/1.1 400 Bad Request"},
        {"no request line", kSpeaker, "\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"a chunked body", kSpeaker, notify(sid, "", "Transfer-Encoding: chunked\r\n"),
         "HTTP/1.1 400 Bad Request"},
        {"a bad length", kSpeaker, notify(sid).replace("CONTENT-LENGTH: 16", "CONTENT-LENGTH: 1x"),
         "HTTP/1.1 400 Bad Request"},
        // Announced but never sent: the refusal must come without waiting for the body.
        {"a body over 1 MiB", kSpeaker,
         notify(sid, "").replace("CONTENT-LENGTH: 0", "CONTENT-LENGTH: 1048577"),
         "HTTP/1.1 413 Content Too Large"},
        {"a header block over 16 KiB", kSpeaker, hugeHead, "HTTP/1.1 400 Bad Request"},
    };
    // Each row opens a fresh connection and clears events first, so only that row's delivery is
    // counted. Exactly the rows expecting 200 must deliver one event carrying kSID.
    for (const auto& row : cases) {
        events.clear();
        EXPECT_EQ(exchange(row.from, row.request), row.status) << row.name;
        const bool accepted = row.status.contains("200");
        EXPECT_EQ(events, accepted ? std::vector<QString>{kSID} : std::vector<QString>{}) << row.name;
    }
    // Still up, and a released SID is no longer held.
    listener.release(kSID);
    EXPECT_EQ(exchange(kSpeaker, notify(sid)), "HTTP/1.1 412 Precondition Failed");
}

TEST_F(EventListenerTest, AnEventCountsOnlyOnceItsWholeBodyHasArrived) {
    Client client(kSpeaker, port);
    ASSERT_TRUE(client.connected());
    // Sends all but the last 10 of the 40000 body bytes. The predicate never holds, so the spin
    // just runs the loop for 200 ms, which gives the listener time to answer or deliver too early.
    const QByteArray request = notify(kSID.toUtf8(), QByteArray(40000, 'x'));
    client.send(request.first(request.size() - 10));
    test::spinUntil([] { return false; }, 200ms);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(client.received.isEmpty());
    client.send(request.last(10));
    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.statusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(events, std::vector<QString>{kSID});
}

TEST_F(EventListenerTest, HoldsAtMostSixteenConnectionsAndClosesEachAtItsDeadline) {
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < EventListener::kMaxConnections; ++i) {
        idle.push_back(std::make_unique<Client>(kSpeaker, port));
        ASSERT_TRUE(idle.back()->connected());
    }
    // Accepting is asynchronous, so the count is polled until all sixteen are held, and only then
    // does the extra client try.
    ASSERT_TRUE(
        test::spinUntil([this] { return listener.openConnections() == EventListener::kMaxConnections; }, 2s));
    // The seventeenth connection is closed without a single byte sent back, and the count stays at
    // the bound.
    Client extra(kSpeaker, port);
    EXPECT_TRUE(extra.waitClosed());
    EXPECT_TRUE(extra.received.isEmpty());
    EXPECT_EQ(listener.openConnections(), EventListener::kMaxConnections);

    // Nobody sends anything: every idle connection goes at its deadline, and the listener takes events again.
    const auto limit = EventListener::kConnectionDeadline + 2s;
    for (auto& client : idle) {
        EXPECT_TRUE(client->waitClosed(std::chrono::duration_cast<std::chrono::milliseconds>(limit)));
    }
    EXPECT_EQ(listener.openConnections(), 0);
    // A new exchange after every idle connection has gone shows that the freed slots are usable
    // again.
    EXPECT_EQ(exchange(kSpeaker, notify(kSID.toUtf8())), "HTTP/1.1 200 OK");
}

TEST(EventListenerAddress, TheLocalAddressTowardASpeakerIsTheOneItsRouteLeavesFrom) {
    TESSARY_REQUIRE_PRIVATE_NETWORK();
    const auto local = localAddressToward(u"127.0.0.2"_s);
    ASSERT_TRUE(local);
    EXPECT_TRUE(local->isLoopback()) << local->toString().toStdString();
    // A host name rather than an address yields no local address here.
    EXPECT_EQ(localAddressToward(u"speaker.local"_s), std::nullopt);
}

TEST_F(EventListenerTest, TheCallbackURLNamesTheListenersAddressPortAndAPathOfItsOwn) {
    const auto url = listener.callbackURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), u"127.0.0.1"_s);
    EXPECT_GT(url->port(), 0);
    EXPECT_TRUE(url->path().startsWith(u"/tessary/events/"_s));
    // A second listener on the same address must get its own port and its own path. Once closed,
    // it has no callback URL.
    EventListener other{[](const QString&) {}};
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
    EXPECT_NE(other.callbackURL()->path(), url->path());
    EXPECT_NE(other.callbackURL()->port(), url->port());
    other.close();
    EXPECT_FALSE(other.callbackURL());
}

} // namespace
} // namespace tessary
