// The simulator against the wire: plain POSIX clients check what each speaker serves, how it answers SSDP,
// how control actions change its state, and how faults break an exchange.
#include "tools/sim/Simulator.h"
#include "tests/sim/WireClient.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/QtPrinters.h"
#include "tools/sim/HouseholdFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim {
namespace {

using namespace std::chrono_literals;
using test::HttpResult;

// The household every test here runs: one speaker per description form and SSDP switch.
enum Room : SpeakerIndex { kitchen, office, bedroom, attic, cellar, garage, porch, studio, hall };

// The tests take the order of this array to match Room, so speaker i is served at 127.0.0.(i+2).
// Each speaker after Kitchen differs from the default in one thing: its description form, its SSDP
// behaviour, an extra address or a fault. Kitchen alone gives a mac, and Office alone a model.
constexpr const char* kHouseholdJson = R"({
  "household": "Sonos_TestHousehold0123456789ab",
  "speakers": [
    { "room": "Kitchen", "mac": "000E58A00001", "transport": "PLAYING",
      "plays": { "source": "radio", "station": "Radio Paradise", "streamContent": "Talk Talk - Life's What You Make It" } },
    { "room": "Office", "model": "Sonos Five", "modelNumber": "S6", "description": "olderFirmware",
      "plays": { "source": "queue" } },
    { "room": "Bedroom", "description": "noRoomName" },
    { "room": "Attic", "description": "noUdn" },
    { "room": "Cellar", "description": "udnOnlyInDeviceList" },
    { "room": "Garage", "description": { "file": "captured.xml" } },
    { "room": "Porch", "description": "notFound", "ssdp": { "answer": false } },
    { "room": "Studio", "extraIps": ["127.0.0.20"], "faults": { "GetMute": { "kind": "forbidden" } } },
    { "room": "Hall", "ssdp": { "location": "notFound" } }
  ]
})";

// Not even XML: a raw description is served byte for byte.
const QByteArray kCapturedDescription =
    "<root>\t#SOME_TEMPLATE# <device><roomName>Garage</roomName></device>";

const QString kAvTransport = u"urn:schemas-upnp-org:service:AVTransport:1"_s;
const QString kRenderingControl = u"urn:schemas-upnp-org:service:RenderingControl:1"_s;
// These are the control paths that calls post to. The SOAPAction service must match the path, or
// the action is refused as unknown.
const QByteArray kAvTransportPath = "/MediaRenderer/AVTransport/Control";
const QByteArray kRenderingControlPath = "/MediaRenderer/RenderingControl/Control";

QString addressOf(SpeakerIndex index) {
    return u"127.0.0.%1"_s.arg(index + 2);
}

class SimulatorTest : public ::testing::Test {
protected:
    // Each test gets a freshly started simulator built from kHouseholdJson, so the state that one
    // test changes never reaches another.
    void SetUp() override {
        TESSARY_REQUIRE_PRIVATE_NETWORK();
        ASSERT_TRUE(directory.isValid());
        // The household file names Garage's description by a bare file name, so the captured file
        // is written into the same directory as household.json.
        QFile captured(directory.filePath(u"captured.xml"_s));
        ASSERT_TRUE(captured.open(QIODevice::WriteOnly));
        captured.write(kCapturedDescription);
        captured.close();
        QFile json(directory.filePath(u"household.json"_s));
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(kHouseholdJson);
        json.close();
        // Any load error is printed as it stands, so a broken household JSON shows up here and not
        // as a puzzling failure further on.
        const auto file = loadHousehold(json.fileName());
        ASSERT_TRUE(file.ok()) << file.error.toStdString();
        simulator = std::make_unique<Simulator>(file.household);
        // start() returns an error message on failure and nothing on success, hence ASSERT_FALSE
        // on the optional.
        const auto error = simulator->start();
        ASSERT_FALSE(error) << error->toStdString();
    }

    // Performs one SOAP exchange with port 1400 at the speaker's address. With no arguments given
    // it sends InstanceID 0, which most actions need.
    HttpResult call(SpeakerIndex speaker, const QByteArray& path, const QString& service,
                    const QString& action,
                    const std::vector<std::pair<QString, QString>>& arguments = {{u"InstanceID"_s, u"0"_s}},
                    std::chrono::milliseconds timeout = 5s) {
        return test::httpExchange(addressOf(speaker), 1400,
                                  test::soapRequest(addressOf(speaker), path, service, action, arguments),
                                  timeout);
    }

    // Always sets the Master channel. The volume is passed as text, so that values which are out
    // of range or not numbers can reach the simulator as they are.
    HttpResult setVolume(SpeakerIndex speaker, const QString& volume,
                         std::chrono::milliseconds timeout = 5s) {
        return call(speaker, kRenderingControlPath, kRenderingControl, u"SetVolume"_s,
                    {{u"InstanceID"_s, u"0"_s}, {u"Channel"_s, u"Master"_s}, {u"DesiredVolume"_s, volume}},
                    timeout);
    }

    // The simulator's thread runs a Qt event loop, which wants an application object.
    int argc = 1;
    // QCoreApplication keeps references to argc and argv, so they are members declared before it
    // and outlive it.
    char name[16] = "tessary_sim";
    char* argv[2] = {name, nullptr};
    // Members are destroyed in reverse order, so the simulator and its thread go before the
    // temporary directory and the application object.
    QCoreApplication application{argc, argv};
    QTemporaryDir directory;
    std::unique_ptr<Simulator> simulator;
};

// What a description says at the places a reader looks: direct children of the top device, and the UDNs of
// the embedded devices.
struct DescriptionFields {
    // This is the namespace URI of the root element, which must be the UPnP device namespace.
    QString rootNamespace;
    // This holds only deviceType, friendlyName, roomName and UDN, keyed by element name. An
    // element that is absent is missing from the map, not stored empty.
    std::map<QString, QString> top;
    std::vector<QString> embeddedUdns;
};

// Walks the document while keeping the stack of open element names. At depth 3, under root/device,
// it records the four top fields. At depth 5, under root/device/deviceList/device, it collects
// each UDN.
DescriptionFields readDescription(const QByteArray& xml) {
    DescriptionFields fields;
    QXmlStreamReader reader(xml);
    QStringList path;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            path << reader.name().toString();
            if (path.size() == 1) {
                // Depth 1 is the root element, whose namespace is taken once.
                fields.rootNamespace = reader.namespaceUri().toString();
            }
            if (path.size() == 3 && path[1] == QLatin1String("device") &&
                QStringList{u"deviceType"_s, u"friendlyName"_s, u"roomName"_s, u"UDN"_s}.contains(
                    path.back())) {
                const auto name = path.back();
                // readElementText consumes the matching end element, so the stack is popped here
                // by hand instead of at an EndElement token. IncludeChildElements keeps an element
                // that has markup inside from failing the read.
                fields.top[name] = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                path.removeLast();
            } else if (path.size() == 5 && path[2] == QLatin1String("deviceList") &&
                       path.back() == QLatin1String("UDN")) {
                // Embedded UDNs are not trimmed, so any whitespace around them makes the
                // comparison fail.
                fields.embeddedUdns.push_back(reader.readElementText());
                path.removeLast();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Pops only for elements not read whole above, which keeps the stack depth equal to
            // the reader's depth.
            path.removeLast();
        }
    }
    return fields;
}

TEST_F(SimulatorTest, ServesTheDeviceDescriptionInEachFormOfRealFirmware) {
    struct Case {
        const char* name;
        QString address;
        int status;
        QString friendlyName;
        QString roomName;                  // empty: no roomName element
        QString udn;                       // empty: no UDN among the top device's children
        std::vector<QString> embeddedUdns; // in the device list
        std::vector<const char*> alsoContains;
    };
    // Kitchen's id follows from the mac given in the household file: RINCON_, then the mac, then
    // 01400.
    const QString kitchenUuid = u"RINCON_000E58A0000101400"_s;
    const QString officeUuid = u"RINCON_000E58A1000201400"_s;
    // Speakers without a mac get 000E58A1 followed by their one-based index in four digits. Studio
    // (index 7), for example, gives RINCON_000E58A1000801400, and Office gives the same value as
    // officeUuid.
    const auto uuidOf = [](SpeakerIndex index) {
        return u"RINCON_000E58A1%1"_s.arg(index + 1, 4, 10, QLatin1Char('0')) + u"01400"_s;
    };
    // Each description lists two embedded devices, whose UDNs are the player's uuid with _MS and
    // _MR appended, in that order.
    const auto embedded = [](const QString& uuid) {
        return std::vector<QString>{u"uuid:%1_MS"_s.arg(uuid), u"uuid:%1_MR"_s.arg(uuid)};
    };
    const std::vector<Case> cases{
        {"current firmware",
         addressOf(kitchen),
         200,
         u"127.0.0.2 - Sonos One - "_s + kitchenUuid,
         u"Kitchen"_s,
         u"uuid:"_s + kitchenUuid,
         embedded(kitchenUuid),
         {"<specVersion>", "<serviceList>"}},
        {"older firmware",
         addressOf(office),
         200,
         u"127.0.0.3 - Sonos Five"_s,
         u"Office"_s,
         u"uuid:"_s + officeUuid,
         embedded(officeUuid),
         {"#DEACTIVATION_STATE_TAG_AND_VALUE#", "\t<", "<dlna:X_DLNADOC"}},
        {"no room name",
         addressOf(bedroom),
         200,
         u"127.0.0.4 - Bedroom"_s,
         QString(),
         u"uuid:"_s + uuidOf(bedroom),
         embedded(uuidOf(bedroom)),
         {}},
        {"no UDN",
         addressOf(attic),
         200,
         u"127.0.0.5 - Sonos One - "_s + uuidOf(attic),
         u"Attic"_s,
         QString(),
         {},
         {}},
        {"UDN only in the device list",
         addressOf(cellar),
         200,
         u"127.0.0.6 - Sonos One - "_s + uuidOf(cellar),
         u"Cellar"_s,
         QString(),
         embedded(uuidOf(cellar)),
         {}},
        {"second address of one player",
         u"127.0.0.20"_s,
         200,
         u"127.0.0.20 - Sonos One - "_s + uuidOf(studio),
         u"Studio"_s,
         u"uuid:"_s + uuidOf(studio),
         embedded(uuidOf(studio)),
         {}},
    };
    // Every form must still be well-formed XML in the UPnP device namespace with a ZonePlayer
    // deviceType. Only the name, room and UDN fields differ from case to case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result =
            test::httpExchange(c.address, 1400, test::getRequest(c.address, "/xml/device_description.xml"));
        // A wrong status stops the case before the body is parsed as a description.
        ASSERT_EQ(result.status(), c.status);
        // The server closes each connection after the reply, and says so in the Connection header.
        EXPECT_TRUE(result.closedByServer);
        EXPECT_EQ(result.header("Connection"), "close");
        EXPECT_EQ(result.contentLength(), result.body().size());
        const auto body = result.body();
        ASSERT_TRUE(test::isWellFormedXml(body)) << body.toStdString();
        EXPECT_TRUE(body.startsWith("<?xml version=\"1.0\""));
        const auto fields = readDescription(body);
        EXPECT_EQ(fields.rootNamespace, u"urn:schemas-upnp-org:device-1-0"_s);
        EXPECT_EQ(fields.top.at(u"deviceType"_s), u"urn:schemas-upnp-org:device:ZonePlayer:1"_s);
        EXPECT_EQ(fields.top.at(u"friendlyName"_s), c.friendlyName);
        const auto room = fields.top.find(u"roomName"_s);
        // An absent element is compared as an empty QString, which matches the empty-means-absent
        // rule of Case.
        EXPECT_EQ(room == fields.top.end() ? QString() : room->second, c.roomName);
        const auto udn = fields.top.find(u"UDN"_s);
        EXPECT_EQ(udn == fields.top.end() ? QString() : udn->second, c.udn);
        EXPECT_EQ(fields.embeddedUdns, c.embeddedUdns);
        for (const auto* text : c.alsoContains) {
            EXPECT_TRUE(body.contains(text)) << text;
        }
    }

    // Garage's captured file is not XML, so it is compared byte for byte instead of parsed.
    const auto raw = test::httpExchange(addressOf(garage), 1400,
                                        test::getRequest(addressOf(garage), "/xml/device_description.xml"));
    EXPECT_EQ(raw.status(), 200);
    EXPECT_EQ(raw.body(), kCapturedDescription);
    // Porch is set up with a notFound description, which is answered with 404 and an empty body.
    const auto missing = test::httpExchange(
        addressOf(porch), 1400, test::getRequest(addressOf(porch), "/xml/device_description.xml"));
    EXPECT_EQ(missing.status(), 404);
    EXPECT_EQ(missing.contentLength(), 0);
}

TEST_F(SimulatorTest, AnswersASearchFromEachSpeakersOwnAddressWithTheHeadersOfRealPlayers) {
    // Replies are collected for 600 ms. No maximum delay is set, so all of them are expected
    // within that window.
    const auto replies = test::ssdpSearch(test::mSearch("urn:schemas-upnp-org:device:ZonePlayer:1"), 600ms);

    std::vector<QString> senders;
    for (const auto& reply : replies) {
        senders.push_back(reply.from);
    }
    // Both lists are sorted, so the order in which replies arrive does not matter.
    std::sort(senders.begin(), senders.end());
    std::vector<QString> expected;
    for (SpeakerIndex index : {kitchen, office, bedroom, attic, cellar, garage, studio, hall}) {
        expected.push_back(addressOf(index));
    }
    expected.push_back(u"127.0.0.20"_s);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(senders, expected) << "the silent Porch must not answer; Studio answers from both addresses";

    const auto household = simulator->household();
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.from.toStdString());
        const auto index = household.speakerAt(reply.from);
        ASSERT_TRUE(index);
        const auto& speaker = household.speakers[*index];
        // Hall's ssdp location is notFound, so its LOCATION points at a path that the HTTP side
        // refuses.
        const QString path = *index == hall ? u"/xml/gone.xml"_s : u"/xml/device_description.xml"_s;
        // The arg values fill %1 to %4 in order: sender address, path, uuid and model number. The
        // model number appears inside the SERVER header, and the sender's own address appears in
        // LOCATION.
        const QString expectedText = u"HTTP/1.1 200 OK\r\n"
                                     "CACHE-CONTROL: max-age = 1800\r\n"
                                     "EXT:\r\n"
                                     "LOCATION: http://%1:1400%2\r\n"
                                     "SERVER: Linux UPnP/1.0 Sonos/79.1-56030 (ZP%4)\r\n"
                                     "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
                                     "USN: uuid:%3::urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
                                     "X-RINCON-HOUSEHOLD: Sonos_TestHousehold0123456789ab\r\n"
                                     "X-RINCON-BOOTSEQ: 85\r\n"
                                     "BOOTID.UPNP.ORG: 85\r\n"
                                     "X-RINCON-WIFIMODE: 0\r\n"
                                     "X-RINCON-VARIANT: 1\r\n"
                                     "\r\n"_s.arg(reply.from, path, speaker.uuid(), speaker.modelNumber);
        EXPECT_EQ(QString::fromUtf8(reply.payload), expectedText);
    }

    const auto gone =
        test::httpExchange(addressOf(hall), 1400, test::getRequest(addressOf(hall), "/xml/gone.xml"));
    // Hall's LOCATION must answer 404.
    EXPECT_EQ(gone.status(), 404) << "Hall's LOCATION must answer 404";

    // The simulator logs each search with its source and target. Here the only search came from
    // the client bound to 127.0.0.1.
    const auto searches = simulator->searches();
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_TRUE(searches[0].source.startsWith(u"127.0.0.1:"_s)) << searches[0].source.toStdString();
    EXPECT_EQ(searches[0].searchTarget, u"urn:schemas-upnp-org:device:ZonePlayer:1"_s);
}

TEST_F(SimulatorTest, AnswersOnlySearchesForZonePlayersOrEverything) {
    struct Case {
        const char* name;
        QByteArray request;
        std::size_t answers;
    };
    // ssdp:all draws one reply per answering address (nine in all). Another device type, a search
    // without MAN, and a NOTIFY draw none.
    const std::vector<Case> cases{
        {"everything", test::mSearch("ssdp:all"), 9},
        {"another device type", test::mSearch("urn:schemas-upnp-org:device:MediaRenderer:1"), 0},
        {"no MAN header",
         "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMX: 1\r\nST: "
         "urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n",
         0},
        {"a notification, not a search", "NOTIFY * HTTP/1.1\r\nNT: upnp:rootdevice\r\n\r\n", 0},
    };
    // Each case listens for 300 ms. No delay is configured, so this is long enough to collect
    // every reply.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::ssdpSearch(c.request, 300ms).size(), c.answers);
    }
    EXPECT_EQ(simulator->searches().size(), 3u) << "every M-SEARCH is logged, answered or not";

    // Silencing Kitchen at run time takes effect for the very next search, leaving the eight other
    // addresses.
    simulator->setSsdpAnswer(kitchen, SsdpAnswer::silent);
    const auto replies = test::ssdpSearch(test::mSearch("ssdp:all"), 300ms);
    EXPECT_EQ(replies.size(), 8u);
    EXPECT_TRUE(std::none_of(replies.begin(), replies.end(),
                             [](const test::SsdpReply& reply) { return reply.from == addressOf(kitchen); }));
}

TEST_F(SimulatorTest, SpreadsAnswersOverARandomWaitWhenAskedTo) {
    // change() edits the running household. With a maximum delay of 400 ms, each reply waits a
    // random time up to that.
    simulator->change([](Household& household) { household.ssdpMaxDelayMs = 400; });
    // This fails only if all nine random waits fall under 30 ms.
    EXPECT_LT(test::ssdpSearch(test::mSearch("ssdp:all"), 30ms).size(), 9u) << "nine waits, all under 30 ms";
    std::this_thread::sleep_for(400ms); // the late answers of that search must not meet the next one
    // A 1000 ms window is longer than the largest wait, so every reply arrives.
    EXPECT_EQ(test::ssdpSearch(test::mSearch("ssdp:all"), 1000ms).size(), 9u);
}

TEST_F(SimulatorTest, ControlActionsChangeStateAsAPlayerWould) {
    using Values = std::vector<std::pair<QString, QString>>;
    // Always puts InstanceID 0 first, followed by the given pairs in order.
    const auto args = [](std::initializer_list<std::pair<const char*, const char*>> list) {
        Values values{{u"InstanceID"_s, u"0"_s}};
        for (const auto& [name, value] : list) {
            values.emplace_back(QString::fromUtf8(name), QString::fromUtf8(value));
        }
        return values;
    };
    const Values master = args({{"Channel", "Master"}});
    // Each step is one call to Office. Its expected outcome depends on the state that all earlier
    // steps left behind.
    struct Step {
        QByteArray path;
        QString service;
        const char* action;
        Values arguments;
        int upnpError;   // 0: success
        Values expected; // elements of the reply
    };
    // Office plays its queue of three tracks, stopped, at volume 20.
    const std::vector<Step> steps{
        {kRenderingControlPath, kRenderingControl, "GetVolume", master, 0, {{u"CurrentVolume"_s, u"20"_s}}},
        {kRenderingControlPath,
         kRenderingControl,
         "SetVolume",
         args({{"Channel", "Master"}, {"DesiredVolume", "130"}}),
         0,
         {}},
        {kRenderingControlPath, kRenderingControl, "GetVolume", master, 0, {{u"CurrentVolume"_s, u"100"_s}}},
        {kRenderingControlPath,
         kRenderingControl,
         "SetVolume",
         args({{"Channel", "Master"}, {"DesiredVolume", "-5"}}),
         0,
         {}},
        {kRenderingControlPath, kRenderingControl, "GetVolume", master, 0, {{u"CurrentVolume"_s, u"0"_s}}},
        {kRenderingControlPath,
         kRenderingControl,
         "SetVolume",
         args({{"Channel", "Master"}, {"DesiredVolume", "loud"}}),
         402,
         {}},
        {kRenderingControlPath, kRenderingControl, "SetVolume", args({{"Channel", "Master"}}), 402, {}},
        {kRenderingControlPath,
         kRenderingControl,
         "SetMute",
         args({{"Channel", "Master"}, {"DesiredMute", "1"}}),
         0,
         {}},
        {kRenderingControlPath, kRenderingControl, "GetMute", master, 0, {{u"CurrentMute"_s, u"1"_s}}},
        {kAvTransportPath,
         kAvTransport,
         "GetTransportInfo",
         args({}),
         0,
         {{u"CurrentTransportState"_s, u"STOPPED"_s}, {u"CurrentTransportStatus"_s, u"OK"_s}}},
        {kAvTransportPath, kAvTransport, "Pause", args({}), 701, {}},
        {kAvTransportPath, kAvTransport, "Play", args({{"Speed", "1"}}), 0, {}},
        {kAvTransportPath,
         kAvTransport,
         "GetTransportInfo",
         args({}),
         0,
         {{u"CurrentTransportState"_s, u"PLAYING"_s}}},
        {kAvTransportPath, kAvTransport, "Pause", args({}), 0, {}},
        {kAvTransportPath,
         kAvTransport,
         "GetTransportInfo",
         args({}),
         0,
         {{u"CurrentTransportState"_s, u"PAUSED_PLAYBACK"_s}}},
        {kAvTransportPath, kAvTransport, "Next", args({}), 0, {}},
        {kAvTransportPath, kAvTransport, "Next", args({}), 0, {}},
        {kAvTransportPath, kAvTransport, "Next", args({}), 701, {}},
        {kAvTransportPath,
         kAvTransport,
         "GetPositionInfo",
         args({}),
         0,
         {{u"Track"_s, u"3"_s}, {u"TrackDuration"_s, u"0:04:21"_s}}},
        {kAvTransportPath, kAvTransport, "SetPlayMode", args({{"NewPlayMode", "SHUFFLE"}}), 0, {}},
        {kAvTransportPath,
         kAvTransport,
         "GetTransportSettings",
         args({}),
         0,
         {{u"PlayMode"_s, u"SHUFFLE"_s}}},
        {kAvTransportPath, kAvTransport, "Next", args({}), 0, {}},
        {kAvTransportPath, kAvTransport, "GetPositionInfo", args({}), 0, {{u"Track"_s, u"1"_s}}},
        {kAvTransportPath, kAvTransport, "SetPlayMode", args({{"NewPlayMode", "shuffle"}}), 712, {}},
        {kAvTransportPath,
         kAvTransport,
         "GetCurrentTransportActions",
         args({}),
         0,
         {{u"Actions"_s, u"Set, Stop, Pause, Play, X_DLNA_SeekTime, Next, Previous, X_DLNA_SeekTrackNr"_s}}},
        {kAvTransportPath, kAvTransport, "Stop", args({}), 0, {}},
        {kAvTransportPath,
         kAvTransport,
         "GetTransportInfo",
         args({}),
         0,
         {{u"CurrentTransportState"_s, u"STOPPED"_s}}},
        {kAvTransportPath, kAvTransport, "GetTransportInfo", {{u"InstanceID"_s, u"1"_s}}, 718, {}},
        {kAvTransportPath, kAvTransport, "Dance", args({}), 401, {}},
        {kRenderingControlPath, kRenderingControl, "Play", args({{"Speed", "1"}}), 401, {}},
        {"/ZoneGroupTopology/Control",
         u"urn:schemas-upnp-org:service:ZoneGroupTopology:1"_s,
         "GetZoneGroupAttributes",
         {},
         401,
         {}},
    };
    // The steps run in order on shared state, so inserting or removing a step changes what later
    // steps must expect. Volume is clamped (130 becomes 100, -5 becomes 0). Pause while stopped,
    // and Next after the last of three tracks, give 701. A lower-case play mode gives 712, and
    // InstanceID 1 gives 718. An unknown action, or a known action on the wrong service, gives
    // 401.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& step = steps[i];
        // The step index and action name are traced, since several steps share an action.
        SCOPED_TRACE(testing::Message() << "step " << i << ": " << step.action);
        const auto result =
            call(office, step.path, step.service, QString::fromUtf8(step.action), step.arguments);
        // Every UPnP error arrives as HTTP 500, with its code in the fault body.
        ASSERT_EQ(result.status(), step.upnpError == 0 ? 200 : 500) << result.received.toStdString();
        if (step.upnpError != 0) {
            EXPECT_EQ(test::firstElementText(result.body(), u"errorCode"_s), QString::number(step.upnpError));
            continue;
        }
        // A successful reply wraps its values in an element named after the action plus Response,
        // in the service namespace with prefix u.
        EXPECT_TRUE(result.body().contains("<u:" + QByteArray(step.action) + "Response xmlns:u=\"" +
                                           step.service.toUtf8() + "\">"));
        // Only the listed elements are checked. Other elements of the reply may take any value.
        for (const auto& [name, value] : step.expected) {
            EXPECT_EQ(test::firstElementText(result.body(), name), value) << name.toStdString();
        }
    }
    // Room:: is needed because the local variable named office is already in scope in its own
    // initializer.
    const auto office = simulator->speaker(Room::office);
    EXPECT_EQ(office.volume, 0);
    EXPECT_TRUE(office.muted);
    EXPECT_EQ(office.playMode, PlayMode::shuffle);
    EXPECT_EQ(office.transport, TransportState::stopped);
}

TEST_F(SimulatorTest, RepliesAndFaultsHaveTheExactFormOfRealPlayers) {
    // Kitchen's volume is set first, so that the whole reply body is known down to the byte.
    simulator->change([](Household& household) { household.speakers[kitchen].volume = 37; });
    const auto reply = call(kitchen, kRenderingControlPath, kRenderingControl, u"GetVolume"_s,
                            {{u"InstanceID"_s, u"0"_s}, {u"Channel"_s, u"Master"_s}});
    const QByteArray replyBody =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:GetVolumeResponse "
        "xmlns:u=\"urn:schemas-upnp-org:service:RenderingControl:1\"><CurrentVolume>37</CurrentVolume>"
        "</u:GetVolumeResponse></s:Body></s:Envelope>";
    // The whole raw response is compared, so header order, header-name case and the Server model
    // suffix are all fixed.
    EXPECT_EQ(reply.received,
              "HTTP/1.1 200 OK\r\nCONTENT-LENGTH: " + QByteArray::number(replyBody.size()) +
                  "\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nEXT:\r\nServer: Linux UPnP/1.0 "
                  "Sonos/79.1-56030 (ZPS18)\r\nConnection: close\r\n\r\n" +
                  replyBody);
    EXPECT_TRUE(reply.closedByServer);

    // Kitchen plays a radio station.
    const auto fault = call(kitchen, kAvTransportPath, kAvTransport, u"Next"_s);
    const QByteArray faultBody =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><s:Fault><faultcode>s:Client"
        "</faultcode><faultstring>UPnPError</faultstring><detail><UPnPError "
        "xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701</errorCode></UPnPError></detail></s:Fault>"
        "</s:Body></s:Envelope>";
    // A fault uses the same headers as a reply, apart from the status line.
    EXPECT_EQ(
        fault.received,
        "HTTP/1.1 500 Internal Server Error\r\nCONTENT-LENGTH: " + QByteArray::number(faultBody.size()) +
            "\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nEXT:\r\nServer: Linux UPnP/1.0 "
            "Sonos/79.1-56030 (ZPS18)\r\nConnection: close\r\n\r\n" +
            faultBody)
        << "a radio stream has no next track";
}

TEST_F(SimulatorTest, MediaAndTrackInfoDescribeEachSourceAsPlayersDo) {
    struct Case {
        SourceKind source;
        QString currentUri;
        QString mediaTitle; // dc:title inside CurrentURIMetaData
        QString trackUri;
        QString trackTitle;
        QString creator;
        QString streamContent;
        QString duration;
        QString actions;
    };
    // TV and line-in URIs embed the player's own uuid, so it is read from the running simulator.
    const QString uuid = simulator->speaker(bedroom).uuid();
    // The radio title and stream text contain & and <, so the comparisons below hold only if the
    // metadata is escaped on the way and unescaped exactly once. A queue track of 337 s reads
    // 0:05:37, which is 5*60+37.
    const std::vector<Case> cases{
        {SourceKind::radio, u"x-sonosapi-stream:s6712?sid=254&flags=32"_s, u"Jazz & Blues"_s,
         u"x-sonosapi-stream:s6712?sid=254&flags=32"_s, u"x-sonosapi-stream:s6712?sid=254&flags=32"_s,
         QString(), u"<Artist> - Song"_s, u"0:00:00"_s, u"Set, Stop, Pause, Play"_s},
        {SourceKind::queue, u"x-rincon-queue:%1#0"_s.arg(uuid), QString(), u"x-sonos-spotify:"_s,
         u"Blue in Green"_s, u"Miles Davis"_s, QString(), u"0:05:37"_s,
         u"Set, Stop, Pause, Play, X_DLNA_SeekTime, Next, Previous, X_DLNA_SeekTrackNr"_s},
        {SourceKind::tv, u"x-sonos-htastream:%1:spdif"_s.arg(uuid), uuid,
         u"x-sonos-htastream:%1:spdif"_s.arg(uuid), u"x-sonos-htastream:%1:spdif"_s.arg(uuid), QString(),
         QString(), u"NOT_IMPLEMENTED"_s, u"Set, Stop, Play"_s},
        {SourceKind::lineIn, u"x-rincon-stream:%1"_s.arg(uuid), u"Bedroom"_s,
         u"x-rincon-stream:%1"_s.arg(uuid), u"x-rincon-stream:%1"_s.arg(uuid), QString(), QString(),
         u"NOT_IMPLEMENTED"_s, u"Set, Stop, Play"_s},
        {SourceKind::none, QString(), QString(), QString(), QString(), QString(), QString(), u"0:00:00"_s,
         u"Set"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.currentUri.toStdString());
        // Each case replaces Bedroom's source and queue. A queue exists only for the queue case,
        // and the current track is reset to the first.
        simulator->change([&](Household& household) {
            auto& speaker = household.speakers[bedroom];
            speaker.source = {c.source, {}, u"Jazz & Blues"_s, u"<Artist> - Song"_s, {}, {}};
            speaker.queue =
                c.source == SourceKind::queue
                    ? std::vector<Track>{{u"Blue in Green"_s, u"Miles Davis"_s, u"Kind of Blue"_s, {}, 337}}
                    : std::vector<Track>{};
            speaker.trackIndex = 0;
        });
        const auto media = call(bedroom, kAvTransportPath, kAvTransport, u"GetMediaInfo"_s).body();
        const auto track = call(bedroom, kAvTransportPath, kAvTransport, u"GetPositionInfo"_s).body();
        const auto actions =
            call(bedroom, kAvTransportPath, kAvTransport, u"GetCurrentTransportActions"_s).body();
        EXPECT_EQ(test::firstElementText(media, u"CurrentURI"_s), c.currentUri);
        // Metadata travels as escaped DIDL-Lite: unescaped once by the reply's reader, it must be a document.
        const auto mediaMeta = test::firstElementText(media, u"CurrentURIMetaData"_s).toUtf8();
        EXPECT_EQ(test::firstElementText(mediaMeta, u"title"_s), c.mediaTitle);
        // Only a prefix is compared, because the queue track's URI may continue past its scheme.
        EXPECT_TRUE(test::firstElementText(track, u"TrackURI"_s).startsWith(c.trackUri));
        const auto trackMeta = test::firstElementText(track, u"TrackMetaData"_s).toUtf8();
        // With no source, the track metadata need not be a document, so only the field lookups
        // below are checked.
        if (c.source != SourceKind::none) {
            EXPECT_TRUE(test::isWellFormedXml(trackMeta)) << trackMeta.toStdString();
        }
        EXPECT_EQ(test::firstElementText(trackMeta, u"title"_s), c.trackTitle);
        EXPECT_EQ(test::firstElementText(trackMeta, u"creator"_s), c.creator);
        // Only radio reports stream content. Every other source must have none, even though its
        // source sets the same text.
        EXPECT_EQ(test::firstElementText(trackMeta, u"streamContent"_s),
                  c.source == SourceKind::radio ? c.streamContent : QString());
        EXPECT_EQ(test::firstElementText(track, u"TrackDuration"_s), c.duration);
        EXPECT_EQ(test::firstElementText(actions, u"Actions"_s), c.actions);
    }
}

TEST_F(SimulatorTest, ServesAlbumArtAndNamesItInTheTrackMetadata) {
    simulator->change([&](Household& household) {
        auto& speaker = household.speakers[bedroom];
        // Bedroom now plays a queue of two tracks. Only the first track names a picture.
        speaker.source = {SourceKind::queue, {}, {}, {}, {}, {}};
        speaker.queue = {
            {u"Blue in Green"_s, u"Miles Davis"_s, u"Kind of Blue"_s, {}, 337, u"/art/blue.png"_s},
            {u"Naima"_s, u"John Coltrane"_s, u"Giant Steps"_s, {}, 261, {}}};
        speaker.trackIndex = 0;
    });
    // The metadata is fetched again on each call, so each read sees the current track.
    auto trackMetadata = [&] {
        const auto track = call(bedroom, kAvTransportPath, kAvTransport, u"GetPositionInfo"_s).body();
        return test::firstElementText(track, u"TrackMetaData"_s).toUtf8();
    };
    EXPECT_EQ(test::firstElementText(trackMetadata(), u"albumArtURI"_s), u"/art/blue.png"_s);
    EXPECT_EQ(test::firstElementText(trackMetadata(), u"album"_s), u"Kind of Blue"_s);
    // Moving to the second track must drop albumArtURI entirely, not send it empty.
    simulator->change([&](Household& household) { household.speakers[bedroom].trackIndex = 1; });
    EXPECT_FALSE(trackMetadata().contains("albumArtURI")) << "a track without art names none";

    // Each picture decodes as what its type says; the ones meant to be refused are what they claim to be.
    struct Case {
        QByteArray path;
        int status;
        QByteArray contentType;
        const char* format; // what the bytes decode as; nullptr: they must not decode at all
        QSize size;
    };
    // not-an-image.png is served as a PNG, but its bytes must not decode. missing.png must answer
    // 404.
    const std::vector<Case> cases{
        {"/art/blue.png", 200, "image/png", "png", {64, 64}},
        {"/art/green.png", 200, "image/png", "png", {64, 64}},
        {"/art/red.png", 200, "image/png", "png", {64, 64}},
        {"/art/cover.jpg", 200, "image/jpeg", "jpeg", {16, 16}},
        {"/art/huge.png", 200, "image/png", "png", {1024, 1024}},
        {"/art/not-an-image.png", 200, "image/png", nullptr, {}},
        {"/art/missing.png", 404, {}, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto reply =
            test::httpExchange(addressOf(bedroom), 1400, test::getRequest(addressOf(bedroom), c.path));
        ASSERT_EQ(reply.status(), c.status);
        if (c.status != 200) {
            continue;
        }
        EXPECT_EQ(reply.header("Content-Type"), c.contentType);
        EXPECT_EQ(reply.contentLength(), reply.body().size());
        QByteArray body = reply.body();
        QBuffer buffer(&body);
        QImageReader reader(&buffer);
        // QImageReader reports an empty format when it cannot recognise the bytes, which is what
        // the undecodable case expects.
        EXPECT_EQ(reader.format(), QByteArray(c.format == nullptr ? "" : c.format));
        const QImage image = reader.read();
        // A null image means decoding failed, which is expected only where no format is given.
        EXPECT_EQ(image.isNull(), c.format == nullptr) << reader.errorString().toStdString();
        if (c.format != nullptr) {
            EXPECT_EQ(image.size(), c.size);
        }
    }
    // The huge picture's body must be larger than 2 MiB.
    EXPECT_GT(
        test::httpExchange(addressOf(bedroom), 1400, test::getRequest(addressOf(bedroom), "/art/huge.png"))
            .body()
            .size(),
        2 * 1024 * 1024);

    // The slow picture outlasts a client's patience; a client that waits long enough gets it.
    const auto slow = test::httpExchange(addressOf(bedroom), 1400,
                                         test::getRequest(addressOf(bedroom), "/art/slow.png"), 500ms);
    // A 500 ms client timeout ends the exchange before any byte of the slow picture arrives.
    EXPECT_TRUE(slow.timedOut);
    EXPECT_TRUE(slow.received.isEmpty());
}

TEST_F(SimulatorTest, FaultsBreakTheExchangeAsAsked) {
    const QString setVolumeScope = u"SetVolume"_s;
    struct Case {
        const char* name;
        QString scope;
        Fault fault;
        bool performed; // whether the volume was set all the same
        // Each check receives the response and the time the exchange took, since only the slow
        // case looks at the time.
        std::function<void(const HttpResult&, std::chrono::milliseconds)> check;
    };
    // The second number of a fault is a UPnP error code and the third a delay in milliseconds, as
    // the checks of the upnpError and slow cases show. kAnyRequest scopes a fault to every
    // request, and an action name scopes it to that action only.
    const std::vector<Case> cases{
        {"refuse every request",
         QString(kAnyRequest),
         {FaultKind::refuse, 0, 0},
         false,
         [](const HttpResult& r, auto) { EXPECT_EQ(r.connectError, ECONNREFUSED); }},
        {"close one action at once",
         setVolumeScope,
         {FaultKind::refuse, 0, 0},
         false,
         [](const HttpResult& r, auto) {
             // Scoped to one action, refuse accepts the connection and then closes it with no
             // reply, unlike a refused connect.
             EXPECT_EQ(r.connectError, 0);
             EXPECT_TRUE(r.closedByServer);
             EXPECT_TRUE(r.received.isEmpty());
         }},
        {"hang",
         setVolumeScope,
         {FaultKind::hang, 0, 0},
         false,
         [](const HttpResult& r, auto) {
             EXPECT_TRUE(r.timedOut);
             EXPECT_TRUE(r.received.isEmpty());
         }},
        {"slow",
         setVolumeScope,
         {FaultKind::slow, 0, 300},
         true,
         [](const HttpResult& r, std::chrono::milliseconds took) {
             // Slow still answers normally, only after at least the configured 300 ms.
             EXPECT_EQ(r.status(), 200);
             EXPECT_GE(took, 300ms);
         }},
        {"UPnP error",
         setVolumeScope,
         {FaultKind::upnpError, 714, 0},
         false,
         [](const HttpResult& r, auto) {
             EXPECT_EQ(r.status(), 500);
             EXPECT_EQ(test::firstElementText(r.body(), u"errorCode"_s), u"714"_s);
         }},
        {"forbidden",
         QString(kAnyRequest),
         {FaultKind::forbidden, 0, 0},
         false,
         [](const HttpResult& r, auto) { EXPECT_EQ(r.status(), 403); }},
        {"truncated",
         setVolumeScope,
         {FaultKind::truncated, 0, 0},
         true,
         [](const HttpResult& r, auto) {
             // Truncated sends the full Content-Length header but closes before the body ends.
             EXPECT_EQ(r.status(), 200);
             EXPECT_TRUE(r.closedByServer);
             EXPECT_GT(r.body().size(), 0);
             EXPECT_LT(r.body().size(), r.contentLength());
         }},
        {"malformed",
         setVolumeScope,
         {FaultKind::malformed, 0, 0},
         true,
         [](const HttpResult& r, auto) {
             // Malformed sends a complete body of the declared length that begins like XML but
             // does not parse.
             EXPECT_EQ(r.status(), 200);
             EXPECT_EQ(r.body().size(), r.contentLength());
             EXPECT_TRUE(r.body().startsWith("<?xml version=\"1.0\"?>"));
             EXPECT_FALSE(test::isWellFormedXml(r.body()));
         }},
        {"oversized",
         setVolumeScope,
         {FaultKind::oversized, 0, 0},
         true,
         [](const HttpResult& r, auto) {
             // Oversized sends a complete body larger than 8 MiB.
             EXPECT_EQ(r.status(), 200);
             EXPECT_GT(r.contentLength(), 8 * 1024 * 1024);
             EXPECT_EQ(r.body().size(), r.contentLength());
         }},
    };
    // Each case asks for a new volume (41, 42 and so on), so a performed request always differs
    // from the volume that was there before.
    int volume = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reads the volume it starts from, because every recovery call below changes it.
        const int before = simulator->speaker(kitchen).volume;
        simulator->setFault(kitchen, c.scope, c.fault);
        const auto started = std::chrono::steady_clock::now();
        const auto result =
            setVolume(kitchen, QString::number(++volume), c.fault.kind == FaultKind::hang ? 500ms : 5s);
        c.check(result, std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - started));
        // Faults that break the exchange before the action must leave the volume unchanged.
        EXPECT_EQ(simulator->speaker(kitchen).volume, c.performed ? volume : before);
        // The fault is cleared with the scope it was set under. The recovery call then sets the
        // same volume, so the next case starts from it.
        simulator->clearFault(kitchen, c.scope);
        EXPECT_EQ(setVolume(kitchen, QString::number(volume)).status(), 200) << "the speaker must recover";
    }

    // Faults from the household file: Studio refuses GetMute with 403 and nothing else.
    const std::vector<std::pair<QString, QString>> master{{u"InstanceID"_s, u"0"_s},
                                                          {u"Channel"_s, u"Master"_s}};
    // Studio's GetMute fault comes from the household file, and must not spill over onto other
    // actions.
    EXPECT_EQ(call(studio, kRenderingControlPath, kRenderingControl, u"GetMute"_s, master).status(), 403);
    EXPECT_EQ(call(studio, kRenderingControlPath, kRenderingControl, u"GetVolume"_s, master).status(), 200);
}

TEST_F(SimulatorTest, LogsEveryRequestWithItsActionArgumentsAndTime) {
    // The log is cleared first, so it holds only the three requests made below.
    simulator->clearLog();
    // The elapsed times taken before and after bound the logged time of each request.
    const auto before = simulator->elapsedMs();
    test::httpExchange(addressOf(kitchen), 1400,
                       test::getRequest(addressOf(kitchen), "/xml/device_description.xml"));
    setVolume(office, u"12"_s);
    test::httpExchange(u"127.0.0.20"_s, 1400,
                       test::soapRequest(u"127.0.0.20"_s, kAvTransportPath, kAvTransport, u"SetPlayMode"_s,
                                         {{u"InstanceID"_s, u"0"_s}, {u"NewPlayMode"_s, u"NORMAL"_s}}));
    // Waits up to 1 s until three requests are logged, then reads the log.
    ASSERT_TRUE(simulator->waitForRequests(3, 1s));
    const auto after = simulator->elapsedMs();

    const auto log = simulator->requests();
    ASSERT_EQ(log.size(), 3u);
    // Each expected entry copies its time from the log, so equality checks everything but the
    // times, which are checked in order below. A GET has no service, action or arguments, and a
    // POST is logged with the service's short name.
    const std::vector<LoggedRequest> expected{
        {log[0].timeMs, addressOf(kitchen), "GET", u"/xml/device_description.xml"_s, {}, {}, {}},
        {log[1].timeMs,
         addressOf(office),
         "POST",
         u"/MediaRenderer/RenderingControl/Control"_s,
         u"RenderingControl"_s,
         u"SetVolume"_s,
         {{u"InstanceID"_s, u"0"_s}, {u"Channel"_s, u"Master"_s}, {u"DesiredVolume"_s, u"12"_s}}},
        {log[2].timeMs,
         u"127.0.0.20"_s,
         "POST",
         u"/MediaRenderer/AVTransport/Control"_s,
         u"AVTransport"_s,
         u"SetPlayMode"_s,
         {{u"InstanceID"_s, u"0"_s}, {u"NewPlayMode"_s, u"NORMAL"_s}}},
    };
    EXPECT_EQ(log, expected);
    EXPECT_LE(before, log[0].timeMs);
    EXPECT_LE(log[0].timeMs, log[1].timeMs);
    EXPECT_LE(log[1].timeMs, log[2].timeMs);
    EXPECT_LE(log[2].timeMs, after);
    // The logged SetVolume also took effect on Office.
    EXPECT_EQ(simulator->speaker(office).volume, 12);
}

TEST_F(SimulatorTest, AnswersGarbageWithAnErrorAndKeepsServing) {
    struct Case {
        const char* name;
        QByteArray request;
        int status;
    };
    // Each malformed or unsupported request gets its own error status. A control POST without
    // SOAPAction gets 500, but an envelope that is not XML gets 400.
    const std::vector<Case> cases{
        {"no request line", "GARBAGE\r\n\r\n", 400},
        {"binary", QByteArray("\x00\x01\x02\xff\r\n\r\n", 8), 400},
        {"unknown version", "GET /xml/device_description.xml HTTP/9.9\r\n\r\n", 400},
        {"header without colon", "GET /xml/device_description.xml HTTP/1.1\r\nHost 127.0.0.2\r\n\r\n", 400},
        {"endless header", "GET / HTTP/1.1\r\nX-Long: " + QByteArray(20000, 'a'), 400},
        {"huge body", "POST /MediaRenderer/AVTransport/Control HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n",
         413},
        {"bad length", "POST /MediaRenderer/AVTransport/Control HTTP/1.1\r\nContent-Length: -4\r\n\r\n", 400},
        {"chunked body",
         "POST /MediaRenderer/AVTransport/Control HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"unknown path", "GET /nothing HTTP/1.1\r\n\r\n", 404},
        {"description by POST", "POST /xml/device_description.xml HTTP/1.1\r\n\r\n", 405},
        {"control by GET", "GET /MediaRenderer/AVTransport/Control HTTP/1.1\r\n\r\n", 405},
        {"control without SOAPAction",
         "POST /MediaRenderer/AVTransport/Control HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", 500},
        {"envelope that is no XML",
         "POST /MediaRenderer/AVTransport/Control HTTP/1.1\r\nSOAPAction: "
         "\"urn:schemas-upnp-org:service:AVTransport:1#Play\"\r\nContent-Length: 7\r\n\r\n<s:Env>",
         400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 2 s timeout keeps a request that is never answered from stalling the whole list.
        const auto result = test::httpExchange(addressOf(kitchen), 1400, c.request, 2s);
        EXPECT_EQ(result.status(), c.status) << result.received.toStdString();
        // Every error reply still closes the connection and declares the length of its body.
        EXPECT_TRUE(result.closedByServer);
        EXPECT_EQ(result.contentLength(), result.body().size());
    }
    // After all the garbage, Kitchen still serves and applies control actions.
    EXPECT_EQ(setVolume(kitchen, u"9"_s).status(), 200);
    EXPECT_EQ(simulator->speaker(kitchen).volume, 9);
}

TEST_F(SimulatorTest, StopFreesThePortsForTheNextSimulator) {
    // After stop(), nothing listens on Kitchen's port, so connecting is refused.
    simulator->stop();
    EXPECT_EQ(
        test::httpExchange(addressOf(kitchen), 1400, test::getRequest(addressOf(kitchen), "/")).connectError,
        ECONNREFUSED);
    // The new simulator is built from the stopped one's household and must be able to bind the
    // same addresses and ports again.
    Simulator next(simulator->household());
    const auto error = next.start();
    ASSERT_FALSE(error) << error->toStdString();
    // This call reaches the new simulator, since the old one no longer listens.
    EXPECT_EQ(setVolume(kitchen, u"5"_s).status(), 200);
}

} // namespace
} // namespace tessary::sim
