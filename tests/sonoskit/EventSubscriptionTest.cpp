/*
 * Tests the GENA helpers without a network: reading the TIMEOUT header and choosing when to renew,
 * building event URLs from a device description, and the SUBSCRIBE, renewal and UNSUBSCRIBE
 * exchanges. Each exchange runs against a FakeHTTPTransport, whose lambda supplies the answer and
 * which records every request it is given. runToEnd drives the returned task to its result.
 * field() and shown() turn requests and results into plain strings, so each table row compares a
 * single value and a failure prints readably.
 */
#include "SonosKit/EventSubscription.h"

#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

using test::FakeHTTPTransport;
using test::runToEnd;

// A fixed speaker event URL and listener callback. subscribe must wrap the callback in angle
// brackets in its CALLBACK header.
const QUrl kEventURL(u"http://192.168.1.30:1400/MediaRenderer/AVTransport/Event"_s);
const QUrl kCallback(u"http://192.168.1.5:40123/tessary/events/abc"_s);

// Matches the name exactly and case-sensitively, and the first match wins. "(none)" marks absence,
// so a test shows a header was not sent by comparing with it.
QByteArray field(const HTTPRequest& request, QByteArrayView name) {
    for (const auto& header : request.headerFields) {
        if (header.name == name) {
            return header.value;
        }
    }
    return "(none)";
}

// A granted subscription reads as "<sid> for <n> s", with the timeout truncated to whole seconds.
// A failure reads as its error description.
std::string shown(const SonosResult<EventSubscription>& result) {
    if (!result) {
        return result.error().description().toStdString();
    }
    return result.value().sid.toStdString() + " for " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(result.value().timeout).count()) +
           " s";
}

TEST(GENATimeout, ReadsSecondsAndInfiniteAndNothingElse) {
    // The Second- prefix matches in any case, surrounding spaces are allowed, and "infinite"
    // becomes the requested timeout. Each of these gives no timeout: zero, a sign, no digits,
    // trailing letters, a count too large to hold, a bare number, and an empty value.
    const struct {
        const char* value;
        std::optional<Duration> expected;
    } cases[] = {
        {"Second-1800", 1800s},
        {"second-300", 300s},
        {"  Second-60 ", 60s},
        {"infinite", GENA::kRequestedTimeout},
        {"Second-0", std::nullopt},
        {"Second--5", std::nullopt},
        {"Second-", std::nullopt},
        {"Second-12x", std::nullopt},
        {"Second-99999999999999999999", std::nullopt},
        {"1800", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(GENA::parseTimeout(row.value), row.expected) << row.value;
    }
}

TEST(GENATimeout, RenewsAtHalfTheGrantedTimeButNotMoreOftenThanTheShortestRenewal) {
    // Half of 1800 s is 900 s. Half of 4 s is 2 s, which is below the floor, so kShortestRenewal
    // is used instead.
    EXPECT_EQ(GENA::renewalDelay(1800s), 900s);
    EXPECT_EQ(GENA::renewalDelay(4s), GENA::kShortestRenewal);
}

TEST(GENAEventURL, TheDescriptionsPathWinsOverTheStandardOneAndOnlyPathsOnTheSpeakerAreTaken) {
    // ZoneGroupTopology sits on the root device. AVTransport sits in a nested device with spaces
    // around its path. RenderingControl has an absolute URL on another host, and
    // GroupRenderingControl is absent.
    const QByteArray description = R"(<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0"><device><deviceType>urn:schemas-upnp-org:device:ZonePlayer:1</deviceType>
 <serviceList><service><serviceType>urn:schemas-upnp-org:service:ZoneGroupTopology:1</serviceType>
   <controlURL>/ZoneGroupTopology/Control</controlURL><eventSubURL>/zgt/ev</eventSubURL></service></serviceList>
 <deviceList><device><serviceList>
  <service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>
   <eventSubURL> /MediaRenderer/AVTransport/Event2 </eventSubURL></service>
  <service><serviceType>urn:schemas-upnp-org:service:RenderingControl:1</serviceType>
   <eventSubURL>http://10.9.9.9/elsewhere</eventSubURL></service>
 </serviceList></device></deviceList></device></root>)";
    const auto paths = GENA::eventPathsFromDescription(description);

    const struct {
        SonosService service;
        QString expected;
    } cases[] = {
        {SonosService::zoneGroupTopology, u"http://192.168.1.30:1400/zgt/ev"_s},
        {SonosService::avTransport, u"http://192.168.1.30:1400/MediaRenderer/AVTransport/Event2"_s},
        // Another host is never subscribed at: the standard path on the speaker instead.
        {SonosService::renderingControl, u"http://192.168.1.30:1400/MediaRenderer/RenderingControl/Event"_s},
        {SonosService::groupRenderingControl,
         u"http://192.168.1.30:1400/MediaRenderer/GroupRenderingControl/Event"_s},
    };
    // Paths are placed on the given host at port 1400. The absent entry and the foreign one both
    // fall back to the standard path.
    for (const auto& row : cases) {
        EXPECT_EQ(GENA::eventURL(u"192.168.1.30", row.service, paths), QUrl(row.expected))
            << row.expected.toStdString();
    }
    // A host name rather than an address yields no URL.
    EXPECT_EQ(GENA::eventURL(u"speaker.local", SonosService::avTransport), std::nullopt);
}

TEST(GENAEventURL, AnUnreadableDescriptionLeavesTheStandardPaths) {
    // The XML breaks off mid-element. The fetch still ends in an empty path map rather than an
    // error, after exactly one request for the device description on port 1400.
    auto transport = std::make_shared<FakeHTTPTransport>(
        [](const HTTPRequest&) { return FakeHTTPTransport::reply(200, "<root><service><serviceType>x"); });
    EXPECT_TRUE(runToEnd(GENA::fetchEventPaths(transport, u"192.168.1.30"_s)).empty());
    ASSERT_EQ(transport->requests().size(), 1u);
    EXPECT_EQ(transport->requests()[0].url, QUrl(u"http://192.168.1.30:1400/xml/device_description.xml"_s));
}

TEST(GENASubscribe, SendsCallbackNTAndTimeoutAndReadsTheGrantedSubscription) {
    // The reply names its headers "sid" and "TIMEOUT" and adds an unrelated Server field, so it is
    // read by name whatever the case and order.
    auto transport = std::make_shared<FakeHTTPTransport>([](const HTTPRequest&) -> HTTPResult {
        return HTTPReply{200,
                         {},
                         {{"Server", "Linux UPnP/1.0 Sonos/79.1"},
                          {"sid", "uuid:RINCON_1_sub7"},
                          {"TIMEOUT", "Second-600"}}};
    });
    const auto result = runToEnd(GENA::subscribe(transport, kEventURL, kCallback, 1800s));
    // 1800 s was asked for but 600 s was granted, and the result carries the granted time.
    EXPECT_EQ(shown(result), "uuid:RINCON_1_sub7 for 600 s");
    ASSERT_EQ(transport->requests().size(), 1u);
    const auto& sent = transport->requests()[0];
    EXPECT_EQ(sent.method, "SUBSCRIBE");
    EXPECT_EQ(sent.url, kEventURL);
    EXPECT_EQ(field(sent, "CALLBACK"), "<http://192.168.1.5:40123/tessary/events/abc>");
    EXPECT_EQ(field(sent, "NT"), "upnp:event");
    EXPECT_EQ(field(sent, "TIMEOUT"), "Second-1800");
    // A first subscription carries no SID and no body.
    EXPECT_EQ(field(sent, "SID"), "(none)");
    EXPECT_FALSE(sent.body);
}

TEST(GENASubscribe, EveryWayASubscriptionCanFailIsAnErrorOfItsKind) {
    // Builds a 200 reply that carries only the given headers.
    const auto granted = [](std::vector<HTTPHeaderField> fields) -> HTTPResult {
        return HTTPReply{200, {}, std::move(fields)};
    };
    // A non-2xx status keeps its number. A 200 with no SID, or with a missing or unparsable
    // TIMEOUT, is malformed. A failed connection and a timeout both read as unreachable, while
    // cancellation stays distinct.
    const struct {
        const char* name;
        HTTPResult answer;
        std::string expected;
    } cases[] = {
        {"refused", HTTPReply{500, "<s:Fault/>"}, "http(status: 500)"},
        {"precondition", HTTPReply{412, {}}, "http(status: 412)"},
        {"no SID", granted({{"TIMEOUT", "Second-60"}}), R"(malformed("missing or foreign SID"))"},
        {"no timeout", granted({{"SID", "uuid:x"}}), R"(malformed("missing or invalid TIMEOUT"))"},
        {"bad timeout", granted({{"SID", "uuid:x"}, {"TIMEOUT", "Second-abc"}}),
         R"(malformed("missing or invalid TIMEOUT"))"},
        {"unreachable", FakeHTTPTransport::failure(TransportError::Kind::cannotConnect), "unreachable"},
        {"timed out", FakeHTTPTransport::failure(TransportError::Kind::timedOut), "unreachable"},
        {"cancelled", FakeHTTPTransport::failure(TransportError::Kind::cancelled), "cancelled"},
    };
    for (const auto& row : cases) {
        // Each row gets a fresh transport. The lambda holds `row` by reference, and runToEnd
        // finishes within the iteration, so the row outlives every call.
        auto transport = std::make_shared<FakeHTTPTransport>([&](const HTTPRequest&) { return row.answer; });
        EXPECT_EQ(shown(runToEnd(GENA::subscribe(transport, kEventURL, kCallback))), row.expected)
            << row.name;
    }
}

TEST(GENARenew, SendsOnlyTheSIDAndTimeoutAndRefusesAnAnswerNamingAnotherSID) {
    // Captured by reference below, so editing answer changes the next reply.
    std::vector<HTTPHeaderField> answer = {{"SID", "uuid:sub-1"}, {"TIMEOUT", "Second-1800"}};
    auto transport = std::make_shared<FakeHTTPTransport>([&](const HTTPRequest&) -> HTTPResult {
        return HTTPReply{200, {}, answer};
    });
    // A renewal carries only SID and TIMEOUT, with no CALLBACK or NT. With no timeout passed,
    // Second-1800 is sent.
    EXPECT_EQ(shown(runToEnd(GENA::renew(transport, kEventURL, u"uuid:sub-1"_s))), "uuid:sub-1 for 1800 s");
    const auto& sent = transport->requests().at(0);
    EXPECT_EQ(sent.method, "SUBSCRIBE");
    EXPECT_EQ(field(sent, "SID"), "uuid:sub-1");
    EXPECT_EQ(field(sent, "TIMEOUT"), "Second-1800");
    EXPECT_EQ(field(sent, "CALLBACK"), "(none)");
    EXPECT_EQ(field(sent, "NT"), "(none)");

    // The same renewal, now answered with a different SID, must fail rather than adopt the new
    // SID.
    answer[0].value = "uuid:sub-2";
    EXPECT_EQ(shown(runToEnd(GENA::renew(transport, kEventURL, u"uuid:sub-1"_s))),
              R"(malformed("missing or foreign SID"))");
}

TEST(GENAUnsubscribe, SendsTheSIDAndJudgesTheStatus) {
    // Read by reference at each call, so setting it to 412 makes the second unsubscribe fail.
    int status = 200;
    auto transport = std::make_shared<FakeHTTPTransport>(
        [&](const HTTPRequest&) { return FakeHTTPTransport::reply(status); });
    EXPECT_TRUE(runToEnd(GENA::unsubscribe(transport, kEventURL, u"uuid:sub-1"_s)));
    const auto& sent = transport->requests().at(0);
    EXPECT_EQ(sent.method, "UNSUBSCRIBE");
    EXPECT_EQ(field(sent, "SID"), "uuid:sub-1");
    status = 412;
    const auto refused = runToEnd(GENA::unsubscribe(transport, kEventURL, u"uuid:sub-1"_s));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description(), u"http(status: 412)"_s);
}

} // namespace
} // namespace tessary
