// The socket-free household that the controller's timelines run against: each way a simulated speaker can
// misbehave ends as the real transport would end it, after as much virtual time as it would take; and the
// failing wrapper breaks exactly the requests from the nth on.
#include "tests/support/HouseholdTransport.h"
#include "tests/support/FailingTransport.h"
#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/SimulatedSpeaker.h"

#include "SonosKit/SOAPClient.h"
#include "SonosKit/SonosClient.h"
#include "platform/Job.h"
#include "platform/ManualExecutor.h"

#include <gtest/gtest.h>

#include <string>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

using test::HouseholdTransport;

// The transport's own timeout. A request timeout only shortens it, as the two hang cases show.
constexpr Duration kTimeout = 10s;
// Kitchen's loopback address; the URL tests below miss the speaker by changing the address, port,
// scheme or path.
const QString kKitchen = u"127.0.0.2"_s;

sim::Household kitchenAlone() {
    sim::Household household;
    household.speakers.push_back(test::simulatedSpeaker(u"Kitchen"_s, u"000E58A05678"_s, kKitchen));
    // Set through the vector after push_back, so the household's own copy carries volume 35, which
    // GetVolume reports.
    household.speakers[0].volume = 35;
    return household;
}

// A GetVolume request as the client sends it.
HTTPRequest getVolume(const QUrl& url) {
    const QString type = serviceType(SonosService::renderingControl);
    HTTPRequest request;
    request.url = url;
    request.method = "POST";
    request.headerFields = {{"Content-Type", R"(text/xml; charset="utf-8")"},
                            {"SOAPAction", (u'"' + type + u"#GetVolume\""_s).toUtf8()}};
    // The body asks for the Master channel of instance 0.
    request.body = soapEnvelope(SonosService::renderingControl, u"GetVolume",
                                {{u"InstanceID"_s, u"0"_s}, {u"Channel"_s, u"Master"_s}});
    return request;
}

QUrl kitchenControl() {
    return *controlURL(kKitchen, SonosService::renderingControl);
}

// "200 <body>", or the kind of the transport's failure.
std::string describe(const HTTPResult& result) {
    // A success reads as status, a space, and the body, e.g. "200 <s:Envelope…". The cases match
    // only a prefix of it.
    if (result) {
        return std::to_string(result.value().statusCode) + ' ' + result.value().body.toStdString();
    }
    switch (result.error().kind) {
    case TransportError::Kind::cancelled:
        return "cancelled";
    case TransportError::Kind::timedOut:
        return "timedOut";
    case TransportError::Kind::cannotConnect:
        return "cannotConnect";
    case TransportError::Kind::notHTTP:
        return "notHTTP";
    case TransportError::Kind::tooLarge:
        return "tooLarge";
    // other breaks out to the final return, which also serves any value outside the listed kinds.
    case TransportError::Kind::other:
        break;
    }
    return "other";
}

// took is the virtual time from the start of the exchange to its end, in the executor's clock.
struct Timed {
    std::string outcome;
    Duration took{};
};

// Runs `task` as a job on `executor` until everything is done; `cancelAfter` cancels the job that long in.
Timed runTimed(ManualExecutor& executor, Task<HTTPResult> task, std::optional<Duration> cancelAfter = {}) {
    Timed timed;
    // Read before spawning, so took counts only the time spent in the exchange.
    const Instant began = executor.now();
    auto job =
        spawn(executor,
              [](Task<HTTPResult> task, Timed& timed, ManualExecutor& executor, Instant began) -> Task<void> {
                  const auto result = co_await std::move(task);
                  // Written only when the task ends, so a job that never finishes leaves outcome
                  // empty and took zero.
                  timed = {describe(result), executor.now() - began};
              }(std::move(task), timed, executor, began));
    // Advancing first places the cancellation exactly cancelAfter in, 4s in the cancel test.
    if (cancelAfter) {
        executor.advance(*cancelAfter);
        job.cancel();
    }
    // Lets the delays and timeouts elapse in virtual time, so a 10s timeout costs no real time.
    executor.runUntilIdle();
    return timed;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

TEST(HouseholdTransportTest, EachFaultEndsAsTheTransportWouldEndItAfterItsVirtualTime) {
    const auto scope = u"GetVolume"_s;
    const struct {
        const char* name;
        QString scope; // empty: no fault
        sim::Fault fault;
        Duration requestTimeout;
        const char* outcome; // a prefix of the described result
        Duration took;
        // Whether the transport records the request. In the cases, only the refuse fault scoped to
        // kAnyRequest ("nothing listens") leaves the log empty; the same fault scoped to GetVolume
        // is logged.
        bool logged;
    } cases[] = {
        {"an answer at once", {}, {}, 60s, "200 ", 0s, true},
        {"a slow answer comes after its delay",
         scope,
         {sim::FaultKind::slow, 0, 3000},
         60s,
         "200 ",
         3s,
         true},
        {"an answer slower than the transport's timeout",
         scope,
         {sim::FaultKind::slow, 0, 12000},
         60s,
         "timedOut",
         kTimeout,
         true},
        {"a hang ends at the transport's timeout",
         scope,
         {sim::FaultKind::hang, 0, 0},
         60s,
         "timedOut",
         kTimeout,
         true},
        {"a hang ends at a shorter request timeout",
         scope,
         {sim::FaultKind::hang, 0, 0},
         2s,
         "timedOut",
         2s,
         true},
        {"a delayed UPnP fault", scope, {sim::FaultKind::upnpError, 701, 1000}, 60s, "500 ", 1s, true},
        {"local control off", scope, {sim::FaultKind::forbidden, 0, 0}, 60s, "403 ", 0s, true},
        {"a connection closed without a byte",
         scope,
         {sim::FaultKind::refuse, 0, 0},
         60s,
         "cannotConnect",
         0s,
         true},
        {"nothing listens",
         QString(sim::kAnyRequest),
         {sim::FaultKind::refuse, 0, 0},
         60s,
         "cannotConnect",
         0s,
         false},
        {"a body cut halfway", scope, {sim::FaultKind::truncated, 0, 0}, 60s, "cannotConnect", 0s, true},
        {"a body over the limit", scope, {sim::FaultKind::oversized, 0, 0}, 60s, "tooLarge", 0s, true},
        {"a body that is no XML", scope, {sim::FaultKind::malformed, 0, 0}, 60s, "200 ", 0s, true},
    };
    for (const auto& c : cases) {
        ManualExecutor executor;
        auto household = kitchenAlone();
        // An empty scope leaves the speaker without faults. Otherwise the fault applies to
        // GetVolume, or, with kAnyRequest, to every request.
        if (!c.scope.isEmpty()) {
            household.speakers[0].faults[c.scope] = c.fault;
        }
        HouseholdTransport transport(executor, household, kTimeout);
        auto request = getVolume(kitchenControl());
        // Most cases use 60s, above kTimeout, so the transport's 10s governs. Only the 2s case
        // ends sooner, after 2s.
        request.timeout = c.requestTimeout;
        const auto timed = runTimed(executor, transport.send(request));
        EXPECT_TRUE(timed.outcome.starts_with(c.outcome)) << c.name << ": " << timed.outcome;
        // Compared exactly. A slow fault of 3000 takes 3s and one of 1000 takes 1s, so that field
        // is in milliseconds. 12000 exceeds 10s and ends at kTimeout instead.
        EXPECT_EQ(timed.took, c.took) << c.name;
        // A malformed body still reads as "200 ": the transport does not parse XML. A truncated
        // body reads as cannotConnect.
        EXPECT_EQ(transport.requests().size(), c.logged ? 1u : 0u) << c.name;
    }
}

TEST(HouseholdTransportTest, AnswersComeFromTheSimulatedSpeakerAtItsAddressAndPort) {
    ManualExecutor executor;
    HouseholdTransport transport(executor, kitchenAlone(), kTimeout);
    // With no fault, the speaker answers from its own state, volume 35.
    const auto answered = runTimed(executor, transport.send(getVolume(kitchenControl())));
    EXPECT_TRUE(contains(answered.outcome, "<CurrentVolume>35</CurrentVolume>")) << answered.outcome;
    ASSERT_EQ(transport.requests().size(), 1u);
    EXPECT_EQ(transport.requests()[0].action, u"GetVolume"_s);
    EXPECT_EQ(transport.requests()[0].speaker, kKitchen);

    // household() exposes the live household, so a fault set after construction applies to the
    // next send, here with no delay.
    transport.household().speakers[0].faults[u"GetVolume"_s] = {sim::FaultKind::upnpError, 701, 0};
    EXPECT_TRUE(contains(runTimed(executor, transport.send(getVolume(kitchenControl()))).outcome,
                         "<errorCode>701</errorCode>"));

    // Sent elsewhere: another address, another port, a non-HTTP scheme, and an unknown path on the
    // right port. The last gets 404 rather than a connection failure.
    const struct {
        const char* url;
        const char* outcome;
    } elsewhere[] = {
        {"http://127.0.0.3:1400/MediaRenderer/RenderingControl/Control", "cannotConnect"},
        {"http://127.0.0.2:1401/MediaRenderer/RenderingControl/Control", "cannotConnect"},
        {"ftp://127.0.0.2:1400/MediaRenderer/RenderingControl/Control", "notHTTP"},
        {"http://127.0.0.2:1400/nowhere", "404 "},
    };
    for (const auto& c : elsewhere) {
        const auto timed = runTimed(executor, transport.send(getVolume(QUrl(QString::fromUtf8(c.url)))));
        EXPECT_TRUE(timed.outcome.starts_with(c.outcome)) << c.url << ": " << timed.outcome;
    }
}

TEST(HouseholdTransportTest, ACancelledJobEndsAHangingExchangeWhenItIsCancelled) {
    ManualExecutor executor;
    auto household = kitchenAlone();
    household.speakers[0].faults[QString(sim::kAnyRequest)] = {sim::FaultKind::hang, 0, 0};
    HouseholdTransport transport(executor, household, kTimeout);
    // Cancelled at 4s, before kTimeout's 10s. The outcome is therefore cancelled rather than
    // timedOut, after exactly 4s.
    const auto timed = runTimed(executor, transport.send(getVolume(kitchenControl())), 4s);
    EXPECT_EQ(timed.outcome, "cancelled");
    EXPECT_EQ(timed.took, 4s);
}

TEST(HouseholdTransportTest, TheActionTakesEffectWhenItArrivesThoughTheAnswerComesTooLate) {
    ManualExecutor executor;
    auto household = kitchenAlone();
    // The answer to SetVolume comes at 12s, past the 10s timeout.
    household.speakers[0].faults[u"SetVolume"_s] = {sim::FaultKind::slow, 0, 12000};
    // A shared_ptr, because SonosClient is built from one and the test still reads the household
    // through it afterwards.
    auto transport = std::make_shared<HouseholdTransport>(executor, household, kTimeout);
    const SonosClient client(transport);
    std::optional<SonosResult<void>> result;
    spawn(executor, [](SonosClient client, std::optional<SonosResult<void>>& result) -> Task<void> {
        const QStringList kitchen{kKitchen};
        result = co_await client.setVolume(50, kitchen);
    }(client, result));
    // runReady runs only what is ready now, before any timer fires. Yet the speaker already holds
    // volume 50, though no answer has come.
    executor.runReady();
    EXPECT_EQ(transport->household().speakers[0].volume, 50);
    executor.runUntilIdle();
    ASSERT_TRUE(result);
    // The late answer is lost to the timeout, and the client reports the failure as unreachable.
    EXPECT_EQ(*result, SonosResult<void>(Failure{SonosFailure(SonosError::unreachable())}));
}

TEST(FailingTransportTest, PassesRequestsOnUntilTheNthAndFailsThatOneAndEveryLaterOne) {
    // The inner transport answers every request with 200 "fine" and records what reaches it.
    auto inner = std::make_shared<test::FakeHTTPTransport>(
        [](const HTTPRequest&) { return test::FakeHTTPTransport::reply(200, "fine"); });
    ManualExecutor executor;
    // With n = 3, the first two requests pass; the third and every later one fail with timedOut
    // and the message "late".
    test::FailingTransport failing(inner, 3, {TransportError::Kind::timedOut, u"late"_s});
    std::vector<std::string> outcomes;
    for (int i = 0; i < 4; ++i) {
        outcomes.push_back(runTimed(executor, failing.send(getVolume(kitchenControl()))).outcome);
        // failed() turns true from the third request (i = 2) on.
        EXPECT_EQ(failing.failed(), i >= 2) << i;
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{"200 fine", "200 fine", "timedOut", "timedOut"}));
    // Failed requests never reach inner, so it saw only two of the four.
    EXPECT_EQ(inner->requests().size(), 2u);
    EXPECT_EQ(failing.requestCount(), 4u);
}

} // namespace
} // namespace tessary
