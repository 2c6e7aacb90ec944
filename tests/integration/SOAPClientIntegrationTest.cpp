// The SOAP client over the real transport against a simulated speaker: what reaches the speaker, and how
// each way a speaker fails comes back.
#include "SonosKit/SOAPClient.h"
#include "SonosKit/SOAPValue.h"
#include "SonosKit/URLSessionTransport.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/SimulatorFixture.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

using test::simulatedSpeaker;

// Address of the only speaker the fixture starts. Every call in this file goes to it, and it is
// speaker index 0 in the simulator.
const QString kKitchen = u"127.0.0.2"_s;

// Turns what run gave back into text for failure messages. No value at all means the job never
// finished. On success the reply is prefixed with "ok: ". On failure it is the error's
// description.
std::string outcome(const std::optional<SonosResult<QString>>& result) {
    if (!result) {
        return "did not end";
    }
    return *result ? "ok: " + result->value().toStdString() : result->error().description().toStdString();
}

class SOAPClientIntegration : public test::SimulatorFixture {
protected:
    // The base SetUp runs first so that simulator and executor exist before start is called.
    // ASSERT_NO_FATAL_FAILURE stops the test if the household could not be started.
    void SetUp() override {
        test::SimulatorFixture::SetUp();
        sim::Household household;
        household.speakers = {simulatedSpeaker(u"Kitchen"_s, u"000E58A10001"_s, kKitchen)};
        ASSERT_NO_FATAL_FAILURE(start(std::move(household)));
    }
};

TEST_F(SOAPClientIntegration, ACallReachesTheSpeakerWithItsArgumentsAndReturnsTheReply) {
    SOAPClient client(std::make_shared<URLSessionTransport>(5s));
    // SetVolume to 35 over the wire. The test then checks both the request log and the speaker's
    // state, so a reply the client merely assumed would not pass.
    const auto set = run(
        client.call(kKitchen, SonosService::renderingControl, u"SetVolume"_s,
                    {{u"InstanceID"_s, u"0"_s}, {u"Channel"_s, u"Master"_s}, {u"DesiredVolume"_s, u"35"_s}}));
    ASSERT_TRUE(set && *set) << outcome(set);

    // Exactly one request is logged: a POST to the RenderingControl control path, with the three
    // arguments in the order given.
    const auto requests = simulator->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, u"/MediaRenderer/RenderingControl/Control"_s);
    EXPECT_EQ(requests[0].action, u"SetVolume"_s);
    EXPECT_EQ(requests[0].arguments,
              (sim::Arguments{
                  {u"InstanceID"_s, u"0"_s}, {u"Channel"_s, u"Master"_s}, {u"DesiredVolume"_s, u"35"_s}}));
    EXPECT_EQ(simulator->speaker(0).volume, 35);

    // Reads the volume back through a second call. soapValue pulls CurrentVolume out of the reply
    // text, proving the first call changed the speaker.
    const auto get = run(client.call(kKitchen, SonosService::renderingControl, u"GetVolume"_s,
                                     {{u"InstanceID"_s, u"0"_s}, {u"Channel"_s, u"Master"_s}}));
    ASSERT_TRUE(get && *get) << outcome(get);
    EXPECT_EQ(soapValue(get->value(), u"CurrentVolume"), u"35"_s);
}

TEST_F(SOAPClientIntegration, EachWayASpeakerFailsComesBackAsItsError) {
    constexpr std::chrono::milliseconds timeout = 1s;
    // Qt's transfer timer may fire up to 5 % early.
    constexpr auto timedOut = timeout - timeout / 16;
    // Chooses which timing bound a row is held to: at least the timeout, or well under it.
    enum Wait { answersAtOnce, waitsForTheTimeout };
    struct Row {
        const char* name;
        QString scope;
        sim::FaultKind kind;
        SonosError expected;
        Wait wait;
    };
    const QString getVolume = u"GetVolume"_s;
    const std::vector<Row> rows = {
        {"UPnP fault 701", getVolume, sim::FaultKind::upnpError, SonosError::upnp(701), answersAtOnce},
        {"local control off", getVolume, sim::FaultKind::forbidden, SonosError::http(403), answersAtOnce},
        // Reads the request and closes without a byte, after an exchange that was answered.
        {"refuses this request", getVolume, sim::FaultKind::refuse, SonosError::unreachable(), answersAtOnce},
        // The transport's timeout decides, not the request's 60 s.
        {"accepts and never answers", getVolume, sim::FaultKind::hang, SonosError::unreachable(),
         waitsForTheTimeout},
        {"refuses connections", QString(sim::kAnyRequest), sim::FaultKind::refuse, SonosError::unreachable(),
         answersAtOnce},
        {"closes halfway through the body", getVolume, sim::FaultKind::truncated, SonosError::unreachable(),
         answersAtOnce},
        {"sends more than 8 MiB", getVolume, sim::FaultKind::oversized, SonosError::unreachable(),
         answersAtOnce},
        // Not followed: the speaker must not receive the request a second time.
        {"redirects to the same URL", getVolume, sim::FaultKind::redirect, SonosError::http(307),
         answersAtOnce},
    };
    // One client and transport serve every row, so a row that left the transport in a bad state
    // would show up in the rows after it.
    SOAPClient client(std::make_shared<URLSessionTransport>(timeout));
    for (const auto& row : rows) {
        // The fault applies to requests in the row's scope on speaker 0. Its 701 is what the first
        // row expects back as SonosError::upnp(701).
        simulator->setFault(0, row.scope, {row.kind, 701, 0});
        // Clearing the log here makes the request count below belong to this row alone.
        simulator->clearLog();
        const auto began = executor.now();
        const auto result = run(client.call(kKitchen, SonosService::renderingControl, getVolume,
                                            {{u"InstanceID"_s, u"0"_s}, {u"Channel"_s, u"Master"_s}}));
        const auto took = executor.now() - began;
        // The fault is cleared before any expectation, so a failing row still leaves the speaker
        // clean for the next one.
        simulator->clearFault(0, row.scope);

        ASSERT_TRUE(result.has_value()) << row.name;
        // The whole result must equal a failure wrapping exactly the expected error, not just any
        // failure.
        EXPECT_EQ(*result, SonosResult<QString>(Failure{SonosFailure(row.expected)}))
            << row.name << ": " << outcome(result);
        // A hanging speaker must hold the call for 938 ms to 2 s. Every other row must end before
        // 938 ms.
        if (row.wait == waitsForTheTimeout) {
            EXPECT_GE(took, timedOut) << row.name;
            EXPECT_LT(took, timeout + 1s) << row.name;
        } else {
            EXPECT_LT(took, timedOut) << row.name << ": must not wait for the timeout";
        }
        // A speaker that refuses every request stops listening, so it receives nothing at all.
        if (row.scope != sim::kAnyRequest) {
            EXPECT_EQ(simulator->requests().size(), 1u) << row.name << ": sent once, never retried";
        }
    }
}

TEST_F(SOAPClientIntegration, CancellingTheJobEndsTheCallWithTheCancellation) {
    // Play hangs, so the exchange stays open until something ends it.
    simulator->setFault(0, u"Play"_s, {sim::FaultKind::hang, 0, 0});
    SOAPClient client(std::make_shared<URLSessionTransport>(5s));
    // Cancelled once the speaker has the request, so the exchange is under way.
    JobHandle job;
    // Polls every 5 ms until the speaker has logged the request, then stops itself and cancels the
    // job just once.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!simulator->requests().empty()) {
            watch.stop();
            job.cancel();
        }
    });
    watch.start(5ms);
    const auto began = executor.now();
    // run hands the job's handle to the callback, which stores it for the timer to cancel.
    const auto result = run(client.call(kKitchen, SonosService::avTransport, u"Play"_s,
                                        {{u"InstanceID"_s, u"0"_s}, {u"Speed"_s, u"1"_s}}),
                            [&job](JobHandle handle) { job = handle; });

    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(*result) << outcome(result);
    EXPECT_TRUE(result->error().isCancelled()) << outcome(result);
    // Two seconds is far below the transport's 5 s, so only the cancellation can have ended the
    // call.
    EXPECT_LT(executor.now() - began, 2s);
    EXPECT_EQ(simulator->requests().size(), 1u);
}

} // namespace
} // namespace tessary
