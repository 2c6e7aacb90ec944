// A simulated speaker's events: subscriptions answered as a player answers them, the events each change makes
// due (decided without sockets), and their delivery over real sockets with the event faults.
#include "tools/sim/Events.h"

#include "tests/sim/WireClient.h"
#include "tests/support/EventLoopRun.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/SimulatedSpeaker.h"
#include "tools/sim/Simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary::sim {
namespace {

// Checks the simulator's eventing twice: directly and through a running Simulator. The first tests
// call subscriptionReply with hand-built HttpRequest values and read dueEvents at chosen
// millisecond clocks, so each answer and each due notification is checked without sockets.
// request, subscribe, header and subscribed build those requests and read headers back out of a
// Reply. SimulatorEventsTest then starts a Simulator and subscribes with a TCP exchange to port
// 1400. It records every NOTIFY that its local QTcpServer receives, with the sender's address and
// the milliseconds since SetUp.
const QByteArray kCallback = "http://127.0.0.1:4711/events";

Household twoSpeakers() {
    Household household;
    household.speakers = {tessary::test::simulatedSpeaker(u"Kitchen"_s, u"000E58A00001"_s, u"127.0.0.2"_s),
                          tessary::test::simulatedSpeaker(u"Hall"_s, u"000E58A00002"_s, u"127.0.0.3"_s)};
    return household;
}

// Targets the event path of the given service with any method and headers, so table rows can send
// malformed or foreign requests; the version is always HTTP/1.1.
HttpRequest request(QByteArray method, Service service, HeaderFields headers) {
    HttpRequest request;
    request.method = std::move(method);
    request.target = eventPathOf(service).toUtf8();
    request.version = "HTTP/1.1";
    request.headers = std::move(headers);
    return request;
}

// A first subscription with every header a grant needs: CALLBACK in angle brackets, NT upnp:event
// and TIMEOUT. An empty timeout still sends a TIMEOUT header with an empty value.
HttpRequest subscribe(Service service, QByteArray timeout = "Second-1800") {
    return request("SUBSCRIBE", service,
                   {{"CALLBACK", '<' + kCallback + '>'}, {"NT", "upnp:event"}, {"TIMEOUT", timeout}});
}

// Linear scan with an exact, case-sensitive byte comparison; the first match wins and an absent
// header gives an empty QByteArray.
QByteArray header(const Reply& reply, const QByteArray& name) {
    for (const auto& [key, value] : reply.headers) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

// The SID a subscription was granted; fails the test when none was.
QString subscribed(Household& household, SpeakerIndex speaker, Service service, qint64 nowMs = 0) {
    const auto reply = subscriptionReply(household, speaker, service, subscribe(service), nowMs);
    EXPECT_EQ(reply.status, 200);
    return QString::fromUtf8(header(reply, "SID"));
}

TEST(SimulatedSubscriptions, EachRequestIsAnsweredAsAPlayerAnswersIt) {
    Household household = twoSpeakers();
    // Speaker 0 has MAC 000E58A00001, so its SID starts with the UUID built from that MAC followed
    // by "_sub".
    const QString sid = subscribed(household, 0, Service::avTransport);
    EXPECT_TRUE(sid.startsWith(u"uuid:RINCON_000E58A0000101400_sub"_s)) << sid.toStdString();
    const QByteArray held = sid.toUtf8();
    const QByteArray callback = '<' + kCallback + '>';
    const auto avTransport = Service::avTransport;
    // Rows run in order on one household and share the held SID, so their order matters: renewals
    // come before the unsubscribe, and the last row shows that the SID is gone. A renewal at
    // another service gets 412, so a SID is bound to the service that granted it; SID together
    // with CALLBACK is 400, and any method but SUBSCRIBE or UNSUBSCRIBE is 405.
    const struct {
        const char* name;
        Service service;
        QByteArray method;
        HeaderFields headers;
        int status;
    } cases[] = {
        {"a renewal", avTransport, "SUBSCRIBE", {{"SID", held}, {"TIMEOUT", "Second-60"}}, 200},
        {"a renewal at another service", Service::renderingControl, "SUBSCRIBE", {{"SID", held}}, 412},
        {"a renewal of an unknown SID", avTransport, "SUBSCRIBE", {{"SID", "uuid:nobody"}}, 412},
        {"SID with CALLBACK", avTransport, "SUBSCRIBE", {{"SID", held}, {"CALLBACK", callback}}, 400},
        {"no NT", avTransport, "SUBSCRIBE", {{"CALLBACK", callback}}, 412},
        {"a callback that is no URL",
         avTransport,
         "SUBSCRIBE",
         {{"CALLBACK", "nowhere"}, {"NT", "upnp:event"}},
         412},
        {"neither SID nor CALLBACK", avTransport, "SUBSCRIBE", {}, 412},
        {"another method", avTransport, "GET", {}, 405},
        {"an unsubscribe of an unknown SID", avTransport, "UNSUBSCRIBE", {{"SID", "uuid:nobody"}}, 412},
        {"an unsubscribe", avTransport, "UNSUBSCRIBE", {{"SID", held}}, 200},
        {"a renewal after the unsubscribe", avTransport, "SUBSCRIBE", {{"SID", held}}, 412},
    };
    // Every row goes to speaker 0 at clock 1000.
    for (const auto& row : cases) {
        const auto reply =
            subscriptionReply(household, 0, row.service, request(row.method, row.service, row.headers), 1000);
        EXPECT_EQ(reply.status, row.status) << row.name;
    }
    // After the unsubscribe nothing is left, so none of the refused rows created a subscription of
    // its own.
    EXPECT_TRUE(household.speakers[0].subscriptions.empty());
}

TEST(SimulatedSubscriptions, TheGrantedTimeIsWhatWasAskedForUpToTheSpeakersLongest) {
    Household household = twoSpeakers();
    // With a longest grant of 600 s: 60 is kept, 7200 is cut to 600, and both "infinite" and an
    // empty TIMEOUT get the longest.
    household.speakers[0].eventing.maxTimeoutSeconds = 600;
    const struct {
        QByteArray asked;
        QByteArray granted;
    } cases[] = {{"Second-60", "Second-60"},
                 {"Second-7200", "Second-600"},
                 {"infinite", "Second-600"},
                 {"", "Second-600"}};
    // Each row is a new subscription without a SID, all at time 0, so the rows do not renew one
    // another.
    for (const auto& row : cases) {
        const auto reply = subscriptionReply(household, 0, Service::avTransport,
                                             subscribe(Service::avTransport, row.asked), 0);
        EXPECT_EQ(header(reply, "TIMEOUT"), row.granted) << row.asked.toStdString();
    }
}

TEST(SimulatedEvents, TheFirstEventGoesOutAtOnceAndThenOnlyWhatChangedTheServicesState) {
    Household household = twoSpeakers();
    const QString transport = subscribed(household, 0, Service::avTransport);
    const QString volume = subscribed(household, 0, Service::renderingControl);
    const QString otherVolume = subscribed(household, 1, Service::renderingControl);

    // Reduces notifications to (SID, SEQ) pairs in the order dueEvents returned them.
    auto sids = [](const std::vector<Notification>& events) {
        std::vector<std::pair<QString, quint32>> seen;
        for (const auto& event : events) {
            seen.emplace_back(event.sid, event.seq);
        }
        return seen;
    };
    using Seen = std::vector<std::pair<QString, quint32>>;
    // At clock 10 each of the three subscriptions has its initial event with SEQ 0. The callback
    // is the URL without its angle brackets, and the LastChange body carries the state with its
    // quotes escaped.
    const auto initial = dueEvents(household, 10);
    EXPECT_EQ(sids(initial), (Seen{{transport, 0}, {volume, 0}, {otherVolume, 0}}));
    EXPECT_EQ(initial[0].from, u"127.0.0.2"_s);
    EXPECT_EQ(initial[0].callback, kCallback);
    EXPECT_TRUE(initial[0].body.contains("TransportState val=&quot;STOPPED&quot;"))
        << initial[0].body.toStdString();
    // Nothing changed between 10 and 20, so nothing is due.
    EXPECT_TRUE(dueEvents(household, 20).empty());

    // A volume change touches only speaker 0's rendering control: its SEQ goes to 1, while speaker
    // 1's subscription and the transport subscription get no event.
    household.speakers[0].volume = 33;
    const auto louder = dueEvents(household, 30);
    EXPECT_EQ(sids(louder), (Seen{{volume, 1}}));
    EXPECT_TRUE(louder[0].body.contains("33")) << louder[0].body.toStdString();

    // Mute and transport state belong to different services, so each service gets one event:
    // transport SEQ 1, volume SEQ 2.
    household.speakers[0].muted = true;
    household.speakers[0].transport = TransportState::playing;
    EXPECT_EQ(sids(dueEvents(household, 40)), (Seen{{transport, 1}, {volume, 2}}));
}

TEST(SimulatedEvents, AGroupFormingIsATopologyEventForEverySpeakersSubscriber) {
    Household household = twoSpeakers();
    const QString first = subscribed(household, 0, Service::zoneGroupTopology);
    const QString second = subscribed(household, 1, Service::zoneGroupTopology);
    // The two initial events are taken here, so the events at clock 20 come only from joinGroup.
    ASSERT_EQ(dueEvents(household, 10).size(), 2u);
    joinGroup(household, 1, 0);
    const auto events = dueEvents(household, 20);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].sid, first);
    EXPECT_EQ(events[1].sid, second);
    EXPECT_TRUE(events[0].body.contains("ZoneGroupState")) << events[0].body.toStdString();
}

TEST(SimulatedEvents, ASubscriptionNotRenewedInTimeEndsAndEventsNeverSentStillCount) {
    Household household = twoSpeakers();
    // Speaker 0 is granted 60 s at time 0, so at 60'000 ms its subscription has ended; it is
    // removed and sends nothing.
    subscriptionReply(household, 0, Service::renderingControl,
                      subscribe(Service::renderingControl, "Second-60"), 0);
    // While sending is never, speaker 1's initial event is not returned. It still uses SEQ 0, so
    // the later volume event carries SEQ 1.
    household.speakers[1].eventing.sending = EventSending::never;
    subscribed(household, 1, Service::renderingControl);
    EXPECT_EQ(dueEvents(household, 10).size(), 1u); // the second speaker's initial event is never sent
    household.speakers[1].eventing.sending = EventSending::sent;
    household.speakers[1].volume = 5;
    const auto events = dueEvents(household, 60'000);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].seq, 1u); // the one never sent was counted
    EXPECT_TRUE(household.speakers[0].subscriptions.empty());
}

// Over sockets: a callback server on the test's thread receives the simulator's NOTIFYs.
class SimulatorEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TESSARY_REQUIRE_PRIVATE_NETWORK();
        // Port 0 picks a free port; subscribeOverWire reads serverPort to build the callback URL.
        ASSERT_TRUE(callback.listen(QHostAddress::LocalHost, 0));
        // Each readyRead on an accepted socket appends one Received entry. When answer is false
        // the socket is left open without a reply, which makes the simulator wait for its answer
        // timeout.
        QObject::connect(&callback, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = callback.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const auto bytes = socket->readAll();
                    received.push_back({socket->peerAddress().toString(), bytes, clock.elapsed()});
                    if (answer) {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                        socket->disconnectFromHost();
                    }
                });
            }
        });
        // Started last, so atMs counts from the end of SetUp.
        clock.start();
    }

    // The household is moved into a new Simulator. An ASSERT in this helper returns only from the
    // helper, so callers continue after a failed start.
    void start(Household household) {
        simulator = std::make_unique<Simulator>(std::move(household));
        const auto error = simulator->start();
        ASSERT_FALSE(error) << error->toStdString();
    }

    // Subscribes over the wire; the SID granted.
    QByteArray subscribeOverWire(const QString& ip, Service service) {
        // Path /cb, so NOTIFY request lines read "NOTIFY /cb HTTP/1.1".
        const QByteArray url = "http://127.0.0.1:" + QByteArray::number(callback.serverPort()) + "/cb";
        const auto result = test::httpExchange(
            ip, 1400,
            "SUBSCRIBE " + eventPathOf(service).toUtf8() + " HTTP/1.1\r\nHOST: " + ip.toUtf8() +
                ":1400\r\nCALLBACK: <" + url + ">\r\nNT: upnp:event\r\nTIMEOUT: Second-1800\r\n\r\n");
        // The returned SID is empty when none was granted.
        EXPECT_EQ(result.status(), 200);
        return result.header("SID");
    }

    struct Received {
        QString from;
        QByteArray bytes;
        qint64 atMs = 0;
    };

    // argc and argv are declared before application, so they are initialized first and outlive it,
    // as QCoreApplication needs; simulator is declared last and so is destroyed first.
    int argc = 1;
    char name[24] = "tessary_sim_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QTcpServer callback;
    bool answer = true;
    std::vector<Received> received;
    QElapsedTimer clock;
    std::unique_ptr<Simulator> simulator;
};

TEST_F(SimulatorEventsTest, SendsTheInitialEventAndOneForEachChangeFromTheSpeakersAddress) {
    start(twoSpeakers());
    const auto sid = subscribeOverWire(u"127.0.0.3"_s, Service::renderingControl);
    ASSERT_FALSE(sid.isEmpty());
    ASSERT_TRUE(tessary::test::spinUntil([this] { return received.size() == 1; }, 3s));
    EXPECT_EQ(received[0].from, u"127.0.0.3"_s);
    EXPECT_TRUE(received[0].bytes.startsWith("NOTIFY /cb HTTP/1.1\r\n")) << received[0].bytes.toStdString();
    EXPECT_TRUE(received[0].bytes.contains("SID: " + sid + "\r\n"));
    EXPECT_TRUE(received[0].bytes.contains("SEQ: 0\r\n"));

    // A change made through the simulator produces the second NOTIFY, with SEQ 1 and the new
    // volume 61.
    simulator->change([](Household& household) { household.speakers[1].volume = 61; });
    ASSERT_TRUE(tessary::test::spinUntil([this] { return received.size() == 2; }, 3s));
    EXPECT_TRUE(received[1].bytes.contains("SEQ: 1\r\n"));
    EXPECT_TRUE(received[1].bytes.contains("61"));
    // events() logs each sent event with the callback's HTTP answer; the second one was answered
    // 200.
    ASSERT_TRUE(tessary::test::spinUntil([this] { return simulator->events().size() == 2; }, 3s));
    EXPECT_EQ(simulator->events()[1].status, 200);

    // The subscription is in the request log with what its header said.
    const auto requests = simulator->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "SUBSCRIBE");
    EXPECT_EQ(requests[0].path, u"/MediaRenderer/RenderingControl/Event"_s);
    EXPECT_EQ(requests[0].arguments.at(1).first, u"NT"_s);
}

TEST_F(SimulatorEventsTest, LateEventsComeLateAndAnUnansweredCallbackCostsOnlyItsOwnWait) {
    auto household = twoSpeakers();
    // A 400 ms delay before sending and a 300 ms wait for the callback's answer.
    household.speakers[0].eventing.delayMs = 400;
    household.speakers[0].eventing.answerTimeoutMs = 300;
    start(household);
    // Set before subscribing, so the callback never answers any NOTIFY.
    answer = false;
    const qint64 asked = clock.elapsed();
    subscribeOverWire(u"127.0.0.2"_s, Service::avTransport);
    ASSERT_TRUE(tessary::test::spinUntil([this] { return received.size() == 1; }, 3s));
    // The first NOTIFY arrives no sooner than the 400 ms delay after the subscription was asked
    // for.
    EXPECT_GE(received[0].atMs - asked, 400);
    ASSERT_TRUE(tessary::test::spinUntil([this] { return simulator->events().size() == 1; }, 3s));
    // An unanswered event is logged with status 0.
    EXPECT_EQ(simulator->events()[0].status, 0);
    // Meanwhile and after, the speaker serves as before.
    EXPECT_EQ(test::httpExchange(u"127.0.0.2"_s, 1400,
                                 test::getRequest(u"127.0.0.2"_s, "/xml/device_description.xml"))
                  .status(),
              200);
}

TEST_F(SimulatorEventsTest, ARefusedSubscriptionAndEventsNeverSentSendNothing) {
    auto household = twoSpeakers();
    // A upnpError fault with 501 on the event path makes the SUBSCRIBE fail with HTTP 500. This
    // request has no TIMEOUT header.
    household.speakers[0].faults[u"/MediaRenderer/AVTransport/Event"_s] = Fault{FaultKind::upnpError, 501, 0};
    // Speaker 1 grants subscriptions but sends no events.
    household.speakers[1].eventing.sending = EventSending::never;
    start(household);
    const QByteArray request =
        "SUBSCRIBE /MediaRenderer/AVTransport/Event HTTP/1.1\r\nHOST: 127.0.0.2:1400\r\n"
        "CALLBACK: <http://127.0.0.1:" +
        QByteArray::number(callback.serverPort()) + "/cb>\r\nNT: upnp:event\r\n\r\n";
    EXPECT_EQ(test::httpExchange(u"127.0.0.2"_s, 1400, request).status(), 500);
    // Both speakers change, but speaker 0 has no subscription and speaker 1 never sends.
    EXPECT_FALSE(subscribeOverWire(u"127.0.0.3"_s, Service::avTransport).isEmpty());
    simulator->change([](Household& h) {
        h.speakers[1].volume = 1;
        h.speakers[0].volume = 2;
    });
    // The predicate is never true, so this only runs the event loop for 300 ms to let any stray
    // NOTIFY arrive.
    tessary::test::spinUntil([] { return false; }, 300ms);
    EXPECT_TRUE(received.empty());
    // Events that are never sent are not logged either.
    EXPECT_TRUE(simulator->events().empty());
}

} // namespace
} // namespace tessary::sim
