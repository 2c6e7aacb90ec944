/*
 * Checks how SOAPClient turns an action into an HTTP request and how it turns the HTTP outcome
 * into a result. soapEnvelope is compared byte for byte with a hand-written prefix plus body.
 * call() runs one request through a FakeHTTPTransport whose handler answers for the speaker, and
 * it keeps the transport so a test can inspect what was sent. Further tests fix each service's
 * control path and type, which speaker addresses are refused before sending, and how statuses,
 * UPnP fault codes and transport errors map onto results.
 */
#include "SonosKit/SOAPClient.h"

#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/RunTask.h"
#include "tests/support/SOAPReply.h"

#include <gtest/gtest.h>

#include <string>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

using test::FakeHTTPTransport;
using test::upnpFaultEnvelope;

// Written out here rather than taken from the code: the XML declaration and the Envelope start tag with the
// SOAP 1.1 namespaces.
const QByteArray kExpectedPrefix = R"(<?xml version="1.0" encoding="utf-8"?>)"
                                   R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" )"
                                   R"(s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">)"_ba;

// Reduces a result to one comparable string: "ok: " followed by the body, or the error's
// description, such as "upnp(code: 701)".
std::string outcome(const SonosResult<QString>& result) {
    return result ? "ok: " + result.value().toStdString() : result.error().description().toStdString();
}

// Holds the shared transport after the client is gone so its recorded requests can still be read.
struct Call {
    std::shared_ptr<FakeHTTPTransport> transport;
    SonosResult<QString> result;
};

// Defaults to a Play action on the AV transport at a plain IPv4 address, so each test passes only
// what it varies. The returned task is run to its end by test::runToEnd before the result is kept.
Call call(FakeHTTPTransport::Handler handler, QString ip = u"192.168.1.30"_s,
          SonosService service = SonosService::avTransport, QString action = u"Play"_s,
          SOAPArguments arguments = {{u"InstanceID"_s, u"0"_s}, {u"Speed"_s, u"1"_s}}) {
    auto transport = std::make_shared<FakeHTTPTransport>(std::move(handler));
    SOAPClient client(transport);
    auto result =
        test::runToEnd(client.call(std::move(ip), service, std::move(action), std::move(arguments)));
    return {std::move(transport), std::move(result)};
}

// After the prefix the envelope is one line with no indentation. The action element carries the
// service type as namespace u, and the arguments follow in the given order, repeats included.
// Values are escaped once for <, >, ", ' and &, so "&amp;" becomes "&amp;amp;"; names are written
// as given.
TEST(SOAPEnvelope, IsTheFixedPrefixThenOneLineOfBodyInArgumentOrder) {
    // 162 is the byte length of kExpectedPrefix; checking it first keeps the split at 162 below
    // consistent with the prefix.
    ASSERT_EQ(kExpectedPrefix.size(), 162);
    struct Row {
        const char* name;
        SonosService service;
        QString action;
        SOAPArguments arguments;
        QByteArray afterPrefix;
    };
    const std::vector<Row> rows = {
        {"Play with two arguments",
         SonosService::avTransport,
         u"Play"_s,
         {{u"InstanceID"_s, u"0"_s}, {u"Speed"_s, u"1"_s}},
         R"(<s:Body><u:Play xmlns:u="urn:schemas-upnp-org:service:AVTransport:1"><InstanceID>0</InstanceID>)"
         R"(<Speed>1</Speed></u:Play></s:Body></s:Envelope>)"_ba},
        {"no arguments: an empty action element",
         SonosService::zoneGroupTopology,
         u"GetZoneGroupState"_s,
         {},
         R"(<s:Body><u:GetZoneGroupState xmlns:u="urn:schemas-upnp-org:service:ZoneGroupTopology:1">)"
         R"(</u:GetZoneGroupState></s:Body></s:Envelope>)"_ba},
        {"repeated names keep their order; names are not escaped; values are UTF-8",
         SonosService::renderingControl,
         u"X"_s,
         {{u"B"_s, u"2"_s}, {u"A"_s, u"K\u00fcche \U0001F3B5"_s}, {u"B"_s, u"1"_s}},
         "<s:Body><u:X xmlns:u=\"urn:schemas-upnp-org:service:RenderingControl:1\"><B>2</B>"
         "<A>K\xc3\xbc"
         "che \xf0\x9f\x8e\xb5</A><B>1</B></u:X></s:Body></s:Envelope>"_ba},
        {"every special character escaped once, entities escaped again",
         SonosService::avTransport,
         u"SetAVTransportURI"_s,
         {{u"CurrentURIMetaData"_s, uR"(<a b="c">Tom & Jerry's &amp;</a>)"_s}},
         R"(<s:Body><u:SetAVTransportURI xmlns:u="urn:schemas-upnp-org:service:AVTransport:1">)"
         R"(<CurrentURIMetaData>&lt;a b=&quot;c&quot;&gt;Tom &amp; Jerry&apos;s &amp;amp;&lt;/a&gt;)"
         R"(</CurrentURIMetaData></u:SetAVTransportURI></s:Body></s:Envelope>)"_ba},
    };
    for (const auto& row : rows) {
        const QByteArray body = soapEnvelope(row.service, row.action, row.arguments);
        // Clamping to body.size() keeps first() and sliced() in range, so an envelope shorter than
        // the prefix fails the comparison instead of reading past its end.
        EXPECT_EQ(body.first(std::min<qsizetype>(162, body.size())), kExpectedPrefix) << row.name;
        EXPECT_EQ(body.sliced(std::min<qsizetype>(162, body.size())), row.afterPrefix) << row.name;
    }
}

// The request must be a POST to http on port 1400 at the service's control path. It must carry the
// protocol-default cache policy and exactly two headers in this order: the content type, then the
// quoted "serviceType#action". The headers are compared as a vector, so order and count both
// matter. The body must equal soapEnvelope for the same arguments.
TEST(SOAPClient, PostsTheEnvelopeToTheServiceControlURLWithBothHeaders) {
    const auto sent = call([](const HTTPRequest&) { return FakeHTTPTransport::reply(200, "<ok/>"); },
                           u"192.168.1.30"_s, SonosService::renderingControl, u"GetVolume"_s,
                           {{u"InstanceID"_s, u"0"_s}, {u"Channel"_s, u"Master"_s}});
    EXPECT_EQ(outcome(sent.result), "ok: <ok/>");
    ASSERT_EQ(sent.transport->requests().size(), 1u);
    const HTTPRequest& request = sent.transport->requests().front();
    EXPECT_EQ(request.url, QUrl(u"http://192.168.1.30:1400/MediaRenderer/RenderingControl/Control"_s));
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.timeout, 60s) << "the transport's own timeout must decide";
    EXPECT_EQ(request.cachePolicy, CachePolicy::useProtocolDefault);
    const std::vector<HTTPHeaderField> headers = {
        {"Content-Type", R"(text/xml; charset="utf-8")"},
        {"SOAPAction", R"("urn:schemas-upnp-org:service:RenderingControl:1#GetVolume")"},
    };
    EXPECT_EQ(request.headerFields, headers);
    EXPECT_EQ(request.body, soapEnvelope(SonosService::renderingControl, u"GetVolume",
                                         {{u"InstanceID"_s, u"0"_s}, {u"Channel"_s, u"Master"_s}}));
}

// The three renderer services sit under /MediaRenderer and content directory under /MediaServer;
// the other rows are at the root. Every type follows urn:schemas-upnp-org:service:Name:1.
TEST(SOAPClient, EveryServiceHasItsControlPathAndType) {
    struct Row {
        SonosService service;
        const char* path;
        const char* type;
    };
    for (const auto& row : std::initializer_list<Row>{
             {SonosService::avTransport, "/MediaRenderer/AVTransport/Control",
              "urn:schemas-upnp-org:service:AVTransport:1"},
             {SonosService::renderingControl, "/MediaRenderer/RenderingControl/Control",
              "urn:schemas-upnp-org:service:RenderingControl:1"},
             {SonosService::groupRenderingControl, "/MediaRenderer/GroupRenderingControl/Control",
              "urn:schemas-upnp-org:service:GroupRenderingControl:1"},
             {SonosService::contentDirectory, "/MediaServer/ContentDirectory/Control",
              "urn:schemas-upnp-org:service:ContentDirectory:1"},
             {SonosService::zoneGroupTopology, "/ZoneGroupTopology/Control",
              "urn:schemas-upnp-org:service:ZoneGroupTopology:1"},
             {SonosService::alarmClock, "/AlarmClock/Control", "urn:schemas-upnp-org:service:AlarmClock:1"},
             {SonosService::deviceProperties, "/DeviceProperties/Control",
              "urn:schemas-upnp-org:service:DeviceProperties:1"},
         }) {
        EXPECT_EQ(controlPath(row.service), QLatin1StringView(row.path));
        EXPECT_EQ(serviceType(row.service), QLatin1StringView(row.type));
    }
}

// Refused addresses include empty input, spaces, unbalanced brackets, paths, queries, fragments,
// user info, an explicit port, a trailing newline and a stray percent sequence. The error text
// repeats the input, and the fake records no request.
TEST(SOAPClient, AnAddressThatIsNotExactlyAHostFailsAsMalformedWithoutSending) {
    for (const QString& ip : {u""_s, u"a b"_s, u"["_s, u"x/y?"_s, u"x/y"_s, u"a@b"_s, u"1.2.3.4:80"_s,
                              u"host#top"_s, u"host?q"_s, u"[::1"_s, u"10.0.0.1\n"_s, u"%zz"_s}) {
        const auto sent = call([](const HTTPRequest&) { return FakeHTTPTransport::reply(200); }, ip);
        EXPECT_EQ(outcome(sent.result), R"(malformed("invalid speaker address: )" + ip.toStdString() + "\")")
            << '"' << ip.toStdString() << '"';
        EXPECT_TRUE(sent.transport->requests().empty()) << '"' << ip.toStdString() << '"';
    }
    // Accepted forms are an IPv4 address, a host name and a bracketed IPv6 literal; each gets port
    // 1400 added.
    for (const auto& [ip, url] : std::initializer_list<std::pair<QString, QString>>{
             {u"192.168.1.30"_s, u"http://192.168.1.30:1400/MediaRenderer/AVTransport/Control"_s},
             {u"sonos-kitchen.local"_s,
              u"http://sonos-kitchen.local:1400/MediaRenderer/AVTransport/Control"_s},
             {u"[fe80::1]"_s, u"http://[fe80::1]:1400/MediaRenderer/AVTransport/Control"_s},
         }) {
        EXPECT_EQ(controlURL(ip, SonosService::avTransport), QUrl(url)) << ip.toStdString();
    }
}

// Statuses 200 and 299 succeed with the raw body, even one that holds a fault; 199 and 300 do not.
// Otherwise a parseable errorCode wins over the status, even at 404 or 300. The code is trimmed,
// may carry a prefix, may have a leading plus, and must fit in a signed 64-bit integer.
// 9223372036854775807 passes, and one more falls back to the HTTP status. Inner spaces, trailing
// letters, hex, non-ASCII digits, a lone plus, an empty or misspelled element and a cut-off body
// also fall back.
TEST(SOAPClient, StatusAndFaultDecideTheOutcome) {
    struct Row {
        int status;
        QByteArray body;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {200, upnpFaultEnvelope("<errorCode>701</errorCode>"),
         "ok: " + upnpFaultEnvelope("<errorCode>701</errorCode>").toStdString()},
        {299, "", "ok: "},
        {500, upnpFaultEnvelope("<errorCode>701</errorCode>"), "upnp(code: 701)"},
        {500, upnpFaultEnvelope("<errorCode>\n\t 701 \r\n</errorCode>"), "upnp(code: 701)"},
        {500, upnpFaultEnvelope(R"(<u:errorCode xmlns:u="x">714</u:errorCode>)"), "upnp(code: 714)"},
        {500, upnpFaultEnvelope("<errorCode>+402</errorCode>"), "upnp(code: 402)"},
        {500, upnpFaultEnvelope("<errorCode>-1</errorCode>"), "upnp(code: -1)"},
        {500, upnpFaultEnvelope("<errorCode>9223372036854775807</errorCode>"),
         "upnp(code: 9223372036854775807)"},
        {500, upnpFaultEnvelope("<errorCode>-9223372036854775808</errorCode>"),
         "upnp(code: -9223372036854775808)"},
        {500, upnpFaultEnvelope("<errorCode>9223372036854775808</errorCode>"), "http(status: 500)"},
        {500, upnpFaultEnvelope("<errorCode>7 01</errorCode>"), "http(status: 500)"},
        {500, upnpFaultEnvelope("<errorCode>701x</errorCode>"), "http(status: 500)"},
        {500, upnpFaultEnvelope("<errorCode>0x2BD</errorCode>"), "http(status: 500)"},
        {500, upnpFaultEnvelope("<errorCode>\xd9\xa7\xd9\xa0\xd9\xa1</errorCode>"),
         "http(status: 500)"}, // Arabic-Indic 701
        {500, upnpFaultEnvelope("<errorCode>+</errorCode>"), "http(status: 500)"},
        {500, upnpFaultEnvelope("<errorCode></errorCode>"), "http(status: 500)"},
        {500, upnpFaultEnvelope("<errorCod>701</errorCod>"), "http(status: 500)"},
        {500, "", "http(status: 500)"},
        {500, "<errorCode>70", "http(status: 500)"},
        {403, "", "http(status: 403)"},
        {404, upnpFaultEnvelope("<errorCode>800</errorCode>"), "upnp(code: 800)"},
        {300, upnpFaultEnvelope("<errorCode>501</errorCode>"), "upnp(code: 501)"},
        {199, "", "http(status: 199)"},
    };
    for (const auto& row : rows) {
        // Capturing row by reference works because call() finishes the request within this
        // iteration.
        const auto sent =
            call([&](const HTTPRequest&) { return FakeHTTPTransport::reply(row.status, row.body); });
        // Both status and body are printed, since several rows share a status.
        EXPECT_EQ(outcome(sent.result), row.expected) << row.status << ' ' << row.body.toStdString();
    }
}

// Bytes that are not valid UTF-8 do not fail the call; each one becomes U+FFFD in the returned
// text.
TEST(SOAPClient, AReplyThatIsNotUTF8ComesBackWithReplacementCharacters) {
    const auto sent = call([](const HTTPRequest&) {
        // The literal is split because a hex escape takes every following hex digit, so "\xffB"
        // would be read as a single escape and lose the B.
        return FakeHTTPTransport::reply(200, "A\xff"
                                             "B");
    });
    ASSERT_TRUE(sent.result);
    EXPECT_EQ(sent.result.value(), u"A\ufffdB"_s);
}

// Every listed transport error kind except cancellation collapses to the same unreachable error,
// and the equality check leaves no detail of the kind in the result. Cancellation must stay
// recognisable through isCancelled().
TEST(SOAPClient, TransportFailuresAreUnreachableAndCancellationPassesUnchanged) {
    using Kind = TransportError::Kind;
    for (const auto kind :
         {Kind::timedOut, Kind::cannotConnect, Kind::notHTTP, Kind::tooLarge, Kind::other}) {
        const auto sent = call([kind](const HTTPRequest&) { return FakeHTTPTransport::failure(kind); });
        // The kind is printed as a number because TransportError::Kind has no printer here.
        EXPECT_EQ(sent.result, SonosResult<QString>(Failure{SonosFailure(SonosError::unreachable())}))
            << static_cast<int>(kind);
    }
    const auto cancelled =
        call([](const HTTPRequest&) { return FakeHTTPTransport::failure(Kind::cancelled); });
    ASSERT_FALSE(cancelled.result);
    EXPECT_TRUE(cancelled.result.error().isCancelled());
}

} // namespace
} // namespace tessary
