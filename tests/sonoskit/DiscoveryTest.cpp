/*
 * These tests check SonosKit's discovery pieces one at a time: reading a speaker from its device
 * description, recognising IPv4 text, finding LOCATION in an SSDP answer, building and sending the
 * search, choosing interfaces, comparing text by code point, merging duplicate finds, and fetching
 * a description through a fake transport. Most tests are tables of rows passed through one call,
 * and each failure names its row. Log output is checked through LogCapture. Sends use the
 * descriptor -1, so they fail with EBADF and nothing leaves the machine.
 */
#include "SonosKit/Discovery.h"
#include "SonosKit/IPAddress.h"
#include "SonosKit/TextOrder.h"

#include "tests/support/FakeHTTPTransport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RunTask.h"

#include <net/if.h>

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {

// gtest finds this through argument-dependent lookup in namespace tessary, so a failed comparison
// shows a device as {udn, room, ip} rather than raw bytes.
void PrintTo(const SonosDevice& device, std::ostream* out) {
    *out << '{' << device.udn.toStdString() << ", " << device.roomName.toStdString() << ", "
         << device.ip.toStdString() << '}';
}

namespace {

using test::FakeHTTPTransport;

// As a player with older firmware serves it: tabs and spaces mixed, raw template text inside <device>, a
// prefixed element, and a device list whose embedded devices carry UDNs and names of their own.
const QByteArray kPlayerDescription = R"(<?xml version="1.0" encoding="utf-8" ?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
	<specVersion>
		<major>1</major>
		<minor>0</minor>
	</specVersion>
	<device>
    <deviceType>urn:schemas-upnp-org:device:ZonePlayer:1</deviceType>
		<friendlyName>192.168.1.10 - Sonos One - RINCON_000E58A0B1C201400</friendlyName>
		<manufacturer>Sonos, Inc.</manufacturer>
		<modelNumber>S18</modelNumber>
		<modelName>Sonos One</modelName>
		<softwareVersion>78.1-52020</softwareVersion>
		<hardwareVersion>1.20.1.6-2.1</hardwareVersion>
		<roomName>Living Room</roomName>
		<displayName>One</displayName>
		#DEACTIVATION_STATE_TAG_AND_VALUE#
		<UDN>
			uuid:RINCON_000E58A0B1C201400
		</UDN>
		<iconList>
			<icon>
				<mimetype>image/png</mimetype>
				<url>/img/icon-S18.png</url>
			</icon>
		</iconList>
		<serviceList>
			<service>
				<serviceType>urn:schemas-upnp-org:service:ZoneGroupTopology:1</serviceType>
				<serviceId>urn:upnp-org:serviceId:ZoneGroupTopology</serviceId>
				<controlURL>/ZoneGroupTopology/Control</controlURL>
			</service>
		</serviceList>
		<deviceList>
			<device>
				<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>
				<friendlyName>192.168.1.10 - Sonos One Media Server</friendlyName>
				<UDN>uuid:RINCON_000E58A0B1C201400_MS</UDN>
			</device>
			<device>
				<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>
				<friendlyName>Living Room - Sonos One</friendlyName>
				<roomName>Not This Room</roomName>
				<UDN>uuid:RINCON_000E58A0B1C201400_MR</UDN>
				<dlna:X_DLNADOC xmlns:dlna="urn:schemas-dlna-org:device-1-0">DMR-1.50</dlna:X_DLNADOC>
			</device>
		</deviceList>
	</device>
</root>
)"_ba;

// Every row of the description table uses this location unless it names another, so the expected
// address is 192.168.1.10.
const QUrl kPlayerLocation(u"http://192.168.1.10:1400/xml/device_description.xml"_s);
// The answer for kPlayerDescription: the UDN without the white space around it, the top-level
// roomName rather than "Not This Room" from the embedded renderer, and the address taken from the
// location's host.
const SonosDevice kPlayer{u"uuid:RINCON_000E58A0B1C201400"_s, u"Living Room"_s, u"192.168.1.10"_s};

// Wraps device children in the smallest root and device pair the reader accepts.
QByteArray describe(const QByteArray& deviceChildren) {
    return "<root><device>" + deviceChildren + "</device></root>";
}

// `description` padded with white space before its root's end tag to exactly `size` bytes.
QByteArray padded(const QByteArray& description, qsizetype size) {
    // Spaces go in before the last "</", the root's end tag, so no value changes; a 40-byte
    // description padded to 100 gains 60 spaces, and size must be at least the description's own
    // size.
    const qsizetype end = description.lastIndexOf("</");
    return description.first(end) + QByteArray(size - description.size(), ' ') + description.sliced(end);
}

// Rows cover name choice, trimming, entities, prefixes, malformed or cut input, the UDN's required
// position, location forms and the size limit at and just past kMaxDescriptionSize.
TEST(DiscoveryDevice, ReadsTheSpeakersOwnValuesFromItsDescription) {
    struct Row {
        const char* name;
        QByteArray description;
        std::optional<SonosDevice> expected;
        // Defaulted so only the rows about location forms need to set it.
        QUrl location = kPlayerLocation;
    };
    // Builds the expected device for describe() rows: UDN "uuid:A", the given room and the default
    // location's address.
    auto at = [](const char* room) {
        return SonosDevice{u"uuid:A"_s, QString::fromUtf8(room), u"192.168.1.10"_s};
    };
    const std::vector<Row> rows = {
        {"a real kPlayer", kPlayerDescription, kPlayer},
        {"roomName wins over friendlyName",
         describe(
             "<friendlyName>1.2.3.4 - Office</friendlyName><roomName>Kitchen</roomName><UDN>uuid:A</UDN>"),
         at("Kitchen")},
        {"without roomName, the friendly name after the separator",
         describe("<friendlyName>10.0.0.5 - Office Speaker</friendlyName><UDN>uuid:A</UDN>"),
         at("Office Speaker")},
        {"a friendly name without separator is taken whole",
         describe("<friendlyName>Office</friendlyName><UDN>uuid:A</UDN>"), at("Office")},
        {"only the first separator splits",
         describe("<friendlyName>A - B - C</friendlyName><UDN>uuid:A</UDN>"), at("B - C")},
        {"a hyphen without blanks is no separator",
         describe("<friendlyName>Sonos-One</friendlyName><UDN>uuid:A</UDN>"), at("Sonos-One")},
        {"an empty roomName falls back to the friendly name",
         describe("<roomName> \n </roomName><friendlyName>x - Den</friendlyName><UDN>uuid:A</UDN>"),
         at("Den")},
        {"no name at all leaves the room empty", describe("<UDN>uuid:A</UDN>"), at("")},
        {"a later element of the same name replaces the earlier",
         describe("<roomName>First</roomName><UDN>uuid:A</UDN><roomName>Second</roomName>"), at("Second")},
        {"entities resolved, nested text gathered, CDATA left out",
         describe("<roomName>Tom &amp; <b>Jerry</b><![CDATA[ (hidden)]]></roomName><UDN>uuid:A</UDN>"),
         at("Tom & Jerry")},
        {"prefixed elements count by their local name",
         R"(<d:root xmlns:d="urn:x"><d:device><d:UDN>uuid:A</d:UDN><d:roomName>Den</d:roomName></d:device></d:root>)",
         at("Den")},
        {"the root may have any name", "<anything><device><UDN>uuid:A</UDN></device></anything>", at("")},
        {"values keep inner white space and lose the outer",
         describe("<roomName>\t Living  Room \r\n</roomName><UDN>uuid:A</UDN>"), at("Living  Room")},
        {"malformed XML keeps what was captured before the error",
         describe("<UDN>uuid:A</UDN><roomName>Den</roomName><broken>"), at("Den")},
        {"a value cut off before its end tag is not captured", "<root><device><UDN>uuid:A</UDN><roomName>Den",
         at("")},
        // Speakers are reached by IPv4 address only.
        {"an IPv6 location gives no device", describe("<UDN>uuid:A</UDN>"), std::nullopt,
         QUrl(u"http://[fe80::1]:1400/xml/device_description.xml"_s)},
        {"a location naming a host gives no device", describe("<UDN>uuid:A</UDN>"), std::nullopt,
         QUrl(u"http://sonos-kitchen.local:1400/xml/device_description.xml"_s)},
        {"no UDN", describe("<roomName>Den</roomName>"), std::nullopt},
        {"an empty UDN", describe("<UDN></UDN><roomName>Den</roomName>"), std::nullopt},
        {"a UDN of white space only", describe("<UDN> \n\t </UDN>"), std::nullopt},
        {"a UDN only in the device list",
         describe("<deviceList><device><UDN>uuid:A_MR</UDN></device></deviceList>"), std::nullopt},
        {"a UDN one level too high", "<root><UDN>uuid:A</UDN><device/></root>", std::nullopt},
        {"a UDN under a second-level element other than device",
         "<root><service><UDN>uuid:A</UDN></service></root>", std::nullopt},
        {"a location without host", describe("<UDN>uuid:A</UDN>"), std::nullopt,
         QUrl(u"file:///tmp/d.xml"_s)},
        {"not XML", "UDN: uuid:A", std::nullopt},
        {"a description of the largest size read",
         padded(describe("<UDN>uuid:A</UDN>"), Discovery::kMaxDescriptionSize), at("")},
        {"a larger one is not read",
         padded(describe("<UDN>uuid:A</UDN>"), Discovery::kMaxDescriptionSize + 1), std::nullopt},
    };
    // Each row is one call; the row name is printed beside any mismatch.
    for (const auto& row : rows) {
        EXPECT_EQ(Discovery::device(row.description, row.location), row.expected) << row.name;
    }
}

TEST(IPAddress, OnlyTheFourPartDecimalFormIsAnIPv4Address) {
    for (const char* text : {"192.168.1.20", "0.0.0.0", "255.255.255.255", "127.0.0.1"}) {
        EXPECT_TRUE(isIPv4Address(QString::fromLatin1(text))) << text;
    }
    for (const char* text :
         {"", "sonos-kitchen.local", "localhost", "256.1.1.1", "1.2.3", "127.1", "1.2.3.4.5", "0x7f.0.0.1",
          "0x7f000001", "2130706433", "1.2.3.4 ", " 1.2.3.4", "1..2.3", "fe80::1", "::ffff:1.2.3.4",
          "1.2.3.-4", "1.2.3.4.", "0001.2.3.4", "10.0.0.09"}) {
        EXPECT_FALSE(isIPv4Address(QString::fromLatin1(text))) << text;
    }
    // Nothing after a zero character is overlooked.
    EXPECT_FALSE(isIPv4Address(QStringView(u"1.2.3.4\0garbage", 15)));
    // U+FF11 is a Unicode digit, but only ASCII digits are accepted.
    EXPECT_FALSE(isIPv4Address(u"\uff11.2.3.4"_s)) << "a full-width digit";
}

// The parser gets element names straight through startElement, endElement and characters, without
// an XML reader in between.
TEST(DescriptionParser, NamesCountByTheirLastNonEmptyPieceBetweenColons) {
    // Driven directly: names such as "UDN:" are legal XML names, but not every reader passes them on.
    struct Row {
        QString device;
        QString field;
        std::map<QString, QString> expected;
    };
    // Empty pieces from leading or trailing colons are ignored, so "UDN:" and "::UDN::" count as
    // UDN; "UDN:x" counts as x, and names made only of colons count as nothing.
    const std::vector<Row> rows = {
        {u"device"_s, u"UDN"_s, {{u"UDN"_s, u"uuid:A"_s}}},
        {u"d:device"_s, u"d:UDN"_s, {{u"UDN"_s, u"uuid:A"_s}}},
        {u"x:device:"_s, u"UDN:"_s, {{u"UDN"_s, u"uuid:A"_s}}},
        {u"a:b:device"_s, u"::UDN::"_s, {{u"UDN"_s, u"uuid:A"_s}}},
        {u"device"_s, u"UDN:x"_s, {}},
        {u"device"_s, u":"_s, {}},
        {u"::"_s, u"UDN"_s, {}},
    };
    for (const auto& row : rows) {
        DescriptionParser parser;
        parser.startElement(u"root", {});
        parser.startElement(row.device, {});
        parser.startElement(row.field, {});
        // The blanks around the value are removed before it reaches fields().
        parser.characters(u" uuid:A ");
        parser.endElement(row.field);
        parser.endElement(row.device);
        parser.endElement(u"root");
        // fields() is keyed by the local name, so every accepted row stores the value under "UDN".
        EXPECT_EQ(parser.fields(), row.expected)
            << row.device.toStdString() << " " << row.field.toStdString();
    }
}

// Every prefix of a real description: never a crash, never a different speaker, and the full answer as soon
// as the values it needs have closed.
TEST(DiscoveryDevice, EveryPrefixOfADescriptionGivesNothingOrTheSameSpeaker) {
    // The room name comes before the UDN, so once the UDN has closed the whole answer is known.
    const qsizetype complete = kPlayerDescription.indexOf("</UDN>") + qsizetype(sizeof "</UDN>") - 1;
    // Length 0 and the full length are both included; "complete" ends just after "</UDN>", because
    // sizeof counts the string's terminating zero and one is taken off.
    for (qsizetype length = 0; length <= kPlayerDescription.size(); ++length) {
        const auto found = Discovery::device(kPlayerDescription.first(length), kPlayerLocation);
        if (length >= complete) {
            EXPECT_EQ(found, kPlayer) << length;
        } else {
            EXPECT_EQ(found, std::nullopt) << length;
        }
    }
}

// Rows cover letter case, blanks including U+00A0 and U+2003 around the name and value, every line
// break QString treats as one, lines without a colon, and which LOCATION line decides.
TEST(DiscoveryLocationHeader, FindsTheFirstLocationLineInAnyCaseAndLineBreak) {
    const QUrl url(u"http://192.168.1.10:1400/xml/device_description.xml"_s);
    struct Row {
        const char* name;
        QString answer;
        std::optional<QUrl> expected;
    };
    const std::vector<Row> rows = {
        {"a real answer",
         u"HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age = 1800\r\nEXT:\r\n"
         "LOCATION: http://192.168.1.10:1400/xml/device_description.xml\r\nSERVER: Linux UPnP/1.0 "
         "Sonos/78.1\r\n"
         "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
         "USN: uuid:RINCON_000E58A0B1C201400::urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n"_s,
         url},
        {"lower case, no blank, trailing blank",
         u"location:http://192.168.1.10:1400/xml/device_description.xml \r\n"_s, url},
        {"mixed case, blanks around the name",
         u"\t LoCaTiOn\u00a0 :\u2003http://192.168.1.10:1400/xml/device_description.xml\t"_s, url},
        {"line feed only", u"ST: x\nLOCATION: http://192.168.1.10:1400/xml/device_description.xml"_s, url},
        {"carriage return only", u"ST: x\rLOCATION: http://192.168.1.10:1400/xml/device_description.xml"_s,
         url},
        {"vertical tab", u"ST: x\vLOCATION: http://192.168.1.10:1400/xml/device_description.xml"_s, url},
        {"form feed", u"ST: x\fLOCATION: http://192.168.1.10:1400/xml/device_description.xml"_s, url},
        {"next line U+0085", u"ST: x\u0085LOCATION: http://192.168.1.10:1400/xml/device_description.xml"_s,
         url},
        {"line separator U+2028",
         u"ST: x\u2028LOCATION: http://192.168.1.10:1400/xml/device_description.xml"_s, url},
        {"paragraph separator U+2029",
         u"ST: x\u2029LOCATION: http://192.168.1.10:1400/xml/device_description.xml"_s, url},
        {"a line without colon is skipped",
         u"LOCATION http://elsewhere/\r\nLocation: http://192.168.1.10:1400/xml/device_description.xml"_s,
         url},
        {"the value may hold colons", u"LOCATION: http://192.168.1.10:1400/a:b"_s,
         QUrl(u"http://192.168.1.10:1400/a:b"_s)},
        {"the first location decides even when invalid",
         u"LOCATION: http://bad host/\r\nLOCATION: http://192.168.1.10:1400/xml/device_description.xml"_s,
         std::nullopt},
        {"an empty location is invalid",
         u"LOCATION:\r\nLOCATION: http://192.168.1.10:1400/xml/device_description.xml"_s, std::nullopt},
        {"other headers merely containing the name", u"X-LOCATION: http://a/\r\nLOCATIONS: http://b/"_s,
         std::nullopt},
        {"a line break inside the name splits it", u"LOCA\u2028TION: http://a/"_s, std::nullopt},
        {"nothing", u""_s, std::nullopt},
    };
    // Each answer is parsed on its own, and the result must equal the row's expected URL, or no
    // URL at all.
    for (const auto& row : rows) {
        EXPECT_EQ(Discovery::locationHeader(row.answer), row.expected) << row.name;
    }
}

// Before valueStart the value is empty and must give no URL; from valueEnd on, the whole value is
// present and must give the full URL; lengths in between are not checked.
TEST(DiscoveryLocationHeader, EveryPrefixOfAnAnswerIsHandled) {
    const QString answer = u"HTTP/1.1 200 OK\r\nEXT:\r\nLOCATION: http://192.168.1.10:1400/d.xml\r\n\r\n"_s;
    const qsizetype valueStart = answer.indexOf(u"http:");
    const qsizetype valueEnd = answer.indexOf(u"\r", valueStart);
    for (qsizetype length = 0; length <= answer.size(); ++length) {
        // In between, a cut-off value is whatever URL its text makes.
        const auto url = Discovery::locationHeader(answer.first(length));
        if (length <= valueStart) {
            EXPECT_EQ(url, std::nullopt) << length;
        } else if (length >= valueEnd) {
            EXPECT_EQ(url, QUrl(u"http://192.168.1.10:1400/d.xml"_s)) << length;
        }
    }
}

// The search text must match byte for byte, and its length of 126 is checked separately, so any
// added or missing byte is caught.
TEST(DiscoverySearch, TheRequestIsTheZonePlayerSearchIn126Bytes) {
    const QByteArray expected =
        "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
        "MX: 1\r\nST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";
    EXPECT_EQ(Discovery::searchRequest(), expected);
    EXPECT_EQ(Discovery::searchRequest().size(), 126);
}

TEST(DiscoverySearch, AFailedSendIsLoggedWithItsErrorNumber) {
    // A socket that does not exist: nothing can leave the machine, and sendto fails with EBADF.
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    LogCapture capture;
    // With descriptor -1, sendto fails with EBADF, and that number must appear in the single error
    // line.
    Discovery::sendSearch(-1, destination);
    EXPECT_EQ(
        capture.lines(),
        (std::vector<LogLine>{Log::discovery().line(LogLevel::error, u"sendto failed: %1"_s.arg(EBADF))}));
}

TEST(DiscoverySearch, EachInterfaceThatRefusesIsLoggedAndTheNextStillTried) {
    // A socket that does not exist refuses every interface with EBADF; nothing can leave the machine.
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    LogCapture capture;
    // Both interfaces are refused, and the second is still tried after the first fails, giving one
    // error line for each, in list order.
    Discovery::sendSearches(-1, destination, {{u"eth0"_s, 0x0A000001}, {u"wlan0"_s, 0xC0A80102}});
    const auto refused = [](const char* name) {
        return Log::discovery().line(LogLevel::error,
                                     u"search not sent on %1: %2"_s.arg(QLatin1String(name)).arg(EBADF));
    };
    EXPECT_EQ(capture.lines(), (std::vector<LogLine>{refused("eth0"), refused("wlan0")}));
}

TEST(DiscoverySearch, SearchesEveryInterfaceThatIsUpMulticastsAndHasAnIPv4AddressButNotLoopback) {
    // The flags of an ordinary card that is up, running and able to multicast and broadcast.
    constexpr unsigned usable = IFF_UP | IFF_RUNNING | IFF_MULTICAST | IFF_BROADCAST;
    constexpr quint32 eth = 0xC0A80102;  // 192.168.1.2
    constexpr quint32 eth2 = 0xC0A80103; // a second address of the same card
    constexpr quint32 wlan = 0x0A000005; // 10.0.0.5
    struct Row {
        const char* what;
        std::vector<Discovery::InterfaceEntry> entries;
        std::vector<Discovery::SearchInterface> chosen;
    };
    // Chosen interfaces keep list order; a second address of a card already chosen is dropped,
    // entries without IPv4 are skipped, loopback is excluded even when it claims multicast,
    // multicast is required, and IFF_RUNNING is not.
    const std::vector<Row> rows = {
        {"only loopback", {{u"lo"_s, IFF_UP | IFF_LOOPBACK | IFF_MULTICAST, 0x7F000001}}, {}},
        {"nothing", {}, {}},
        {"one card",
         {{u"lo"_s, IFF_UP | IFF_LOOPBACK, 0x7F000001},
          {u"eth0"_s, usable, std::nullopt},
          {u"eth0"_s, usable, eth}},
         {{u"eth0"_s, eth}}},
        {"two cards in list order, the second address of one sent once",
         {{u"wlan0"_s, usable, wlan}, {u"eth0"_s, usable, eth}, {u"eth0"_s, usable, eth2}},
         {{u"wlan0"_s, wlan}, {u"eth0"_s, eth}}},
        {"down", {{u"eth0"_s, usable & ~IFF_UP, eth}}, {}},
        {"no multicast (a VPN tunnel)", {{u"tun0"_s, IFF_UP | IFF_POINTOPOINT | IFF_RUNNING, wlan}}, {}},
        {"no IPv4 address", {{u"eth0"_s, usable, std::nullopt}}, {}},
        {"loopback that claims multicast", {{u"lo"_s, usable | IFF_LOOPBACK, 0x7F000001}}, {}},
        {"up without running still counts", {{u"eth0"_s, IFF_UP | IFF_MULTICAST, eth}}, {{u"eth0"_s, eth}}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Discovery::searchInterfaces(row.entries), row.chosen) << row.what;
    }
}

// Reads the real interface list of the machine running the test.
TEST(DiscoverySearch, TheSystemListHoldsLoopbackWithItsAddress) {
    // Any machine, private namespace or not, has lo; reading the list sends nothing.
    const auto entries = Discovery::systemInterfaces();
    const auto lo = std::find_if(entries.begin(), entries.end(), [](const auto& entry) {
        return entry.name == u"lo"_s && entry.ipv4.has_value();
    });
    ASSERT_NE(lo, entries.end());
    // Besides its name, the lo entry must carry the loopback address and the IFF_LOOPBACK flag.
    EXPECT_EQ(*lo->ipv4, 0x7F000001u);
    EXPECT_NE(lo->flags & IFF_LOOPBACK, 0u);
}

TEST(TextOrder, ComparesByCodePointNotByUTF16Unit) {
    struct Row {
        QString a;
        QString b;
        int sign;
    };
    // Each row gives the expected sign; a pair of a BMP character above the surrogate range and a
    // character beyond the BMP decides whether comparison is by UTF-16 unit or by code point.
    for (const auto& row : std::initializer_list<Row>{
             {u"a"_s, u"b"_s, -1},
             {u""_s, u"a"_s, -1},
             {u"ab"_s, u"ab"_s, 0},
             {u"B"_s, u"a"_s, -1},
             {u"ab"_s, u"a"_s, 1},
             {u"\uff21"_s, u"\U0001F3B5"_s, -1}, // U+FF21 before U+1F3B5, though 0xFF21 > 0xD83C
             {u"\ue000"_s, u"\U00010000"_s, -1},
             {u"\ud7ff"_s, u"\U00010000"_s, -1},
             {u"\U0001F3B6"_s, u"\U0001F3B5"_s, 1},
             {u"x\U0001F3B5"_s, u"x\uffff"_s, 1},
         }) {
        const int result = compareCodePoints(row.a, row.b);
        // Only the sign counts, so any negative or positive result is reduced to -1 or 1; the
        // reverse call must give the opposite sign, and 0 for equal strings.
        EXPECT_EQ((result > 0) - (result < 0), row.sign)
            << row.a.toStdString() << " vs " << row.b.toStdString();
        const int reverse = compareCodePoints(row.b, row.a);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -row.sign)
            << row.b.toStdString() << " vs " << row.a.toStdString();
    }
}

TEST(DiscoveryMerge, KeepsOneDevicePerUDNAndOrdersByRoomThenUDN) {
    auto d = [](const char16_t* udn, const char16_t* room, const char16_t* ip) {
        return SonosDevice{QString::fromUtf16(udn), QString::fromUtf16(room), QString::fromUtf16(ip)};
    };
    struct Row {
        const char* name;
        std::vector<SonosDevice> found;
        std::vector<SonosDevice> expected;
    };
    const std::vector<Row> rows = {
        {"nothing", {}, {}},
        {"one speaker from two addresses: the address that sorts first wins",
         {d(u"uuid:A", u"Den", u"192.168.1.3"), d(u"uuid:A", u"Den", u"192.168.1.20")},
         {d(u"uuid:A", u"Den", u"192.168.1.20")}},
        {"... and the smaller room name before that",
         {d(u"uuid:A", u"Kitchen", u"10.0.0.1"), d(u"uuid:A", u"Den", u"10.0.0.9")},
         {d(u"uuid:A", u"Den", u"10.0.0.9")}},
        {"equal rooms order by UDN, not by address or arrival",
         {d(u"uuid:C", u"Den", u"10.0.0.1"), d(u"uuid:B", u"Den", u"10.0.0.3"),
          d(u"uuid:A", u"Den", u"10.0.0.2")},
         {d(u"uuid:A", u"Den", u"10.0.0.2"), d(u"uuid:B", u"Den", u"10.0.0.3"),
          d(u"uuid:C", u"Den", u"10.0.0.1")}},
        {"rooms order case-sensitively, capitals first",
         {d(u"uuid:A", u"bedroom", u"10.0.0.1"), d(u"uuid:B", u"Kitchen", u"10.0.0.2"),
          d(u"uuid:C", u"", u"10.0.0.3")},
         {d(u"uuid:C", u"", u"10.0.0.3"), d(u"uuid:B", u"Kitchen", u"10.0.0.2"),
          d(u"uuid:A", u"bedroom", u"10.0.0.1")}},
        {"rooms order by code point beyond the BMP",
         {d(u"uuid:A", u"\U0001F3B5 Music", u"10.0.0.1"), d(u"uuid:B", u"\uff21 Room", u"10.0.0.2")},
         {d(u"uuid:B", u"\uff21 Room", u"10.0.0.2"), d(u"uuid:A", u"\U0001F3B5 Music", u"10.0.0.1")}},
        {"canonically equivalent rooms are equal, so the UDN decides",
         {d(u"uuid:B", u"Caf\u00e9", u"10.0.0.1"), d(u"uuid:A", u"Cafe\u0301", u"10.0.0.2")},
         {d(u"uuid:A", u"Cafe\u0301", u"10.0.0.2"), d(u"uuid:B", u"Caf\u00e9", u"10.0.0.1")}},
        {"canonically equivalent UDNs are one speaker",
         {d(u"uuid:Caf\u00e9", u"Den", u"10.0.0.2"), d(u"uuid:Cafe\u0301", u"Den", u"10.0.0.1")},
         {d(u"uuid:Cafe\u0301", u"Den", u"10.0.0.1")}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Discovery::merge(row.found), row.expected) << row.name;
    }
}

// Any 2xx gives the device; 3xx status lines are logged at debug level because redirects are not
// followed; 4xx such as 404 or 400 fail silently; a transport failure is logged with its message.
TEST(DiscoveryFetch, GetsTheDescriptionAndLogsOnlyFailedExchanges) {
    struct Row {
        const char* name;
        HTTPResult answer;
        std::optional<SonosDevice> expected;
        std::vector<LogLine> log;
    };
    const std::vector<Row> rows = {
        {"a description", FakeHTTPTransport::reply(200, kPlayerDescription), kPlayer, {}},
        {"any 2xx", FakeHTTPTransport::reply(203, kPlayerDescription), kPlayer, {}},
        {"404: no device, no log", FakeHTTPTransport::reply(404, kPlayerDescription), std::nullopt, {}},
        // Redirects are not followed, so a redirect is a failed fetch.
        {"300: no device, a line",
         FakeHTTPTransport::reply(300, kPlayerDescription),
         std::nullopt,
         {Log::discovery().line(LogLevel::debug, u"description fetch failed: unexpected status 300"_s)}},
        {"307: no device, a line",
         FakeHTTPTransport::reply(307, kPlayerDescription),
         std::nullopt,
         {Log::discovery().line(LogLevel::debug, u"description fetch failed: unexpected status 307"_s)}},
        {"399: no device, a line",
         FakeHTTPTransport::reply(399, kPlayerDescription),
         std::nullopt,
         {Log::discovery().line(LogLevel::debug, u"description fetch failed: unexpected status 399"_s)}},
        {"400: no device, no log", FakeHTTPTransport::reply(400, kPlayerDescription), std::nullopt, {}},
        {"a failed exchange",
         FakeHTTPTransport::failure(TransportError::Kind::cannotConnect, u"Connection refused"_s),
         std::nullopt,
         {Log::discovery().line(LogLevel::debug, u"description fetch failed: Connection refused"_s)}},
    };
    for (const auto& row : rows) {
        LogCapture capture;
        // Captures the row by reference and gives its answer to any request, so the recorded
        // requests show exactly what fetchDevice sent.
        auto transport = std::make_shared<FakeHTTPTransport>([&](const HTTPRequest&) { return row.answer; });
        EXPECT_EQ(test::runToEnd(Discovery::fetchDevice(kPlayerLocation, transport)), row.expected)
            << row.name;
        EXPECT_EQ(capture.lines(), row.log) << row.name;
        // Exactly one request per row: a single GET with no body, 3-second limits, a body cap of
        // kMaxDescriptionSize and the default cache policy.
        ASSERT_EQ(transport->requests().size(), 1u);
        const HTTPRequest& request = transport->requests().front();
        EXPECT_EQ(request.url, kPlayerLocation);
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.timeout, 3s);
        EXPECT_EQ(request.wholeTimeout, 3s);
        EXPECT_EQ(request.maximumBodySize, Discovery::kMaxDescriptionSize);
        EXPECT_EQ(request.body, std::nullopt);
        EXPECT_EQ(request.cachePolicy, CachePolicy::useProtocolDefault);
    }
}

// A name would have to be resolved, and a resolver may wait for long; nothing is sent for such a location.
TEST(DiscoveryFetch, ALocationThatIsNoIPv4AddressIsRefusedUnsent) {
    // A host name, an IPv6 literal, "localhost" and an address with a part above 255 are each
    // refused before any request is made.
    for (const QString& location :
         {u"http://sonos-kitchen.local:1400/xml/device_description.xml"_s, u"http://[fe80::1]:1400/x"_s,
          u"http://localhost:1400/x"_s, u"http://192.168.1.256:1400/x"_s}) {
        LogCapture capture;
        auto transport = std::make_shared<FakeHTTPTransport>(
            [](const HTTPRequest&) { return FakeHTTPTransport::reply(200, kPlayerDescription); });
        EXPECT_EQ(test::runToEnd(Discovery::fetchDevice(QUrl(location), transport)), std::nullopt)
            << location.toStdString();
        EXPECT_TRUE(transport->requests().empty()) << location.toStdString();
        // The refusal is one debug line ending with the location as QUrl writes it.
        EXPECT_EQ(capture.lines(),
                  (std::vector<LogLine>{Log::discovery().line(
                      LogLevel::debug, u"description location refused: "_s + QUrl(location).toString())}))
            << location.toStdString();
    }
}

} // namespace
} // namespace tessary
