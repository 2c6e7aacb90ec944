/*
 * Checks Topology::parse, which turns a zone group state document into groups of visible members,
 * each with a coordinator, and bareUUID, which strips an exact leading "uuid:". The member and
 * group builders assemble expected values. The two describe overloads render a parsed topology, or
 * its error, as one line so that a failing assertion shows what came back. Every test compares
 * whole results by equality: a realistic household in two document forms, a table of member and
 * coordinator rules, the prefix rule, and faulty documents that must all yield the one malformed
 * error.
 */
#include "SonosKit/Topology.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// Builds an expected member from UTF-16 literals, in the field order uuid, zone name, ip that
// every comparison below relies on.
ZoneMember member(const char16_t* uuid, const char16_t* zoneName, const char16_t* ip) {
    return {QString::fromUtf16(uuid), QString::fromUtf16(zoneName), QString::fromUtf16(ip)};
}

// The group's coordinator ID is taken from the coordinator member's own uuid. Expected groups
// therefore carry a bare ID even where the document's ID attribute names another member or its
// Coordinator attribute has a prefix.
ZoneGroup group(const ZoneMember& coordinator, QList<ZoneMember> members) {
    return {coordinator.uuid, coordinator, std::move(members)};
}

// Each group becomes "[coordinatorUUID (coordinator uuid) uuid/name/ip, ...]", and groups are
// joined by spaces. A wrong coordinator, a wrong name or a wrong member order is then readable in
// the failure message.
std::string describe(const Topology& topology) {
    QStringList lines;
    for (const ZoneGroup& g : topology.groups) {
        QStringList members;
        for (const ZoneMember& m : g.members) {
            members.append(m.uuid + u'/' + m.zoneName + u'/' + m.ip);
        }
        lines.append(u"["_s + g.coordinatorUUID + u" ("_s + g.coordinator.uuid + u") "_s +
                     members.join(u", ") + u']');
    }
    return lines.join(u' ').toStdString();
}

// A failed parse is shown by its error's description instead of by a topology.
std::string describe(const Result<Topology, SonosError>& result) {
    return result ? describe(result.value()) : result.error().description().toStdString();
}

// A household as a speaker reports it: a group of three whose coordinator is listed second and whose ID names
// another member, with a home-theatre master (three satellites) and the left half of a stereo pair; a single
// room with a non-ASCII name; a Boost on its own; a room that states Invisible="0".
const QString kGroups =
    uR"(<ZoneGroup Coordinator="RINCON_48A6B8F2C01A01400" ID="RINCON_5CAAFD0A2B5E01400:2781"><ZoneGroupMember UUID="RINCON_5CAAFD0A2B5E01400" Location="http://192.168.1.21:1400/xml/device_description.xml" ZoneName="Living Room" Icon="" Configuration="1" SoftwareVersion="79.1-56030" SWGen="2" MinCompatibleVersion="78.0-00000" LegacyCompatibleVersion="58.0-00000" HTSatChanMapSet="RINCON_5CAAFD0A2B5E01400:LF,RF;RINCON_7828CA11D0C201400:LR;RINCON_7828CA11D0C301400:RR;RINCON_B8E9375C1F8A01400:SW" BootSeq="112" TVConfigurationError="0" HdmiCecAvailable="1" WirelessMode="0" WirelessLeafOnly="0" ChannelFreq="2437" BehindWifiExtender="0" WifiEnabled="1" EthLink="1" Orientation="0" RoomCalibrationState="4" SecureRegState="3" VoiceConfigState="0" MicEnabled="1" AirPlayEnabled="1" IdleState="0" MoreInfo="" SSLPort="1443" HHSSLPort="1843"><Satellite UUID="RINCON_7828CA11D0C201400" Location="http://192.168.1.24:1400/xml/device_description.xml" ZoneName="Living Room" Icon="" Configuration="1" Invisible="1" SoftwareVersion="79.1-56030" SWGen="2" HTSatChanMapSet="RINCON_5CAAFD0A2B5E01400:LF,RF;RINCON_7828CA11D0C201400:LR" BootSeq="60" WirelessMode="1" ChannelFreq="5180" EthLink="0" SSLPort="1443" HHSSLPort="1843"/><Satellite UUID="RINCON_7828CA11D0C301400" Location="http://192.168.1.25:1400/xml/device_description.xml" ZoneName="Living Room" Icon="" Configuration="1" Invisible="1" SoftwareVersion="79.1-56030" SWGen="2" HTSatChanMapSet="RINCON_5CAAFD0A2B5E01400:LF,RF;RINCON_7828CA11D0C301400:RR" BootSeq="58" WirelessMode="1" ChannelFreq="5180" EthLink="0" SSLPort="1443" HHSSLPort="1843"/><Satellite UUID="RINCON_B8E9375C1F8A01400" Location="http://192.168.1.26:1400/xml/device_description.xml" ZoneName="Living Room" Icon="" Configuration="1" Invisible="1" SoftwareVersion="79.1-56030" SWGen="2" HTSatChanMapSet="RINCON_5CAAFD0A2B5E01400:LF,RF;RINCON_B8E9375C1F8A01400:SW" BootSeq="41" WirelessMode="1" ChannelFreq="5180" EthLink="0" SSLPort="1443" HHSSLPort="1843"/></ZoneGroupMember><ZoneGroupMember UUID="RINCON_48A6B8F2C01A01400" Location="http://192.168.1.31:1400/xml/device_description.xml" ZoneName="Kitchen &amp; Dining" Icon="" Configuration="1" SoftwareVersion="79.1-56030" SWGen="2" MinCompatibleVersion="78.0-00000" LegacyCompatibleVersion="58.0-00000" BootSeq="87" TVConfigurationError="0" HdmiCecAvailable="0" WirelessMode="1" WirelessLeafOnly="0" ChannelFreq="5180" BehindWifiExtender="0" WifiEnabled="1" EthLink="0" Orientation="0" RoomCalibrationState="5" SecureRegState="3" VoiceConfigState="2" MicEnabled="0" AirPlayEnabled="1" IdleState="0" MoreInfo="" SSLPort="1443" HHSSLPort="1843"/><ZoneGroupMember UUID="RINCON_949F3E6A11B201400" Location="http://192.168.1.41:1400/xml/device_description.xml" ZoneName="Office" Icon="" Configuration="1" SoftwareVersion="79.1-56030" SWGen="2" ChannelMapSet="RINCON_949F3E6A11B201400:LF,LF;RINCON_949F3E6A11B301400:RF,RF" BootSeq="33" WirelessMode="1" ChannelFreq="5180" EthLink="0" SSLPort="1443" HHSSLPort="1843"/><ZoneGroupMember UUID="RINCON_949F3E6A11B301400" Location="http://192.168.1.42:1400/xml/device_description.xml" ZoneName="Office" Icon="" Configuration="1" Invisible="1" SoftwareVersion="79.1-56030" SWGen="2" ChannelMapSet="RINCON_949F3E6A11B201400:LF,LF;RINCON_949F3E6A11B301400:RF,RF" BootSeq="31" WirelessMode="1" ChannelFreq="5180" EthLink="0" SSLPort="1443" HHSSLPort="1843"/></ZoneGroup>
<ZoneGroup Coordinator="RINCON_F0F6C1D2E3A401400" ID="RINCON_F0F6C1D2E3A401400:96"><ZoneGroupMember UUID="RINCON_F0F6C1D2E3A401400" Location="http://192.168.1.50:1400/xml/device_description.xml" ZoneName="Küche" Icon="" Configuration="1" SoftwareVersion="79.1-56030" SWGen="2" BootSeq="9" WirelessMode="1" ChannelFreq="2412" EthLink="0" SSLPort="1443" HHSSLPort="1843"/></ZoneGroup>
<ZoneGroup Coordinator="RINCON_000E58FE3AEA01400" ID="RINCON_000E58FE3AEA01400:5"><ZoneGroupMember UUID="RINCON_000E58FE3AEA01400" Location="http://192.168.1.2:1400/xml/device_description.xml" ZoneName="BOOST" Icon="" Configuration="1" Invisible="1" IsZoneBridge="1" SoftwareVersion="79.1-56030" SWGen="2" BootSeq="201" WirelessMode="0" EthLink="1" SSLPort="1443" HHSSLPort="1843"/></ZoneGroup>
<ZoneGroup Coordinator="RINCON_C43875AB12CD01400" ID="RINCON_C43875AB12CD01400:14"><ZoneGroupMember UUID="RINCON_C43875AB12CD01400" Location="http://192.168.1.60:1400/xml/device_description.xml" ZoneName="Bathroom" Icon="" Configuration="1" Invisible="0" SoftwareVersion="79.1-56030" SWGen="2" BootSeq="17" WirelessMode="1" ChannelFreq="2412" EthLink="0" SSLPort="1443" HHSSLPort="1843"/></ZoneGroup>)"_s;

// The current form wraps the groups in ZoneGroupState and adds a VanishedDevices list. That device
// lies outside any ZoneGroup, so it must not appear among the parsed groups.
const QString kCurrentFirmware =
    u"<ZoneGroupState><ZoneGroups>"_s + kGroups +
    uR"(</ZoneGroups><VanishedDevices><Device UUID="RINCON_347E5C0B9AD401400" ZoneName="Garage" Reason="powered off" Location="http://192.168.1.70:1400/xml/device_description.xml"/></VanishedDevices></ZoneGroupState>)"_s;
// The older form has ZoneGroups as its root, with no wrapper and no vanished list; the household
// test needs both forms to give the same topology.
const QString kOlderFirmware = u"<ZoneGroups>"_s + kGroups + u"</ZoneGroups>"_s;

// Expected members of kGroups: each ip is the host of the member's Location, and the kitchen's
// name has its &amp; resolved to a plain ampersand.
const ZoneMember kLiving = member(u"RINCON_5CAAFD0A2B5E01400", u"Living Room", u"192.168.1.21");
const ZoneMember kKitchen = member(u"RINCON_48A6B8F2C01A01400", u"Kitchen & Dining", u"192.168.1.31");
const ZoneMember kOffice = member(u"RINCON_949F3E6A11B201400", u"Office", u"192.168.1.41");
const ZoneMember kKueche = member(u"RINCON_F0F6C1D2E3A401400", u"K\u00fcche", u"192.168.1.50");
const ZoneMember kBathroom = member(u"RINCON_C43875AB12CD01400", u"Bathroom", u"192.168.1.60");

// The satellites are nested inside a member, so they are dropped. The right half of the stereo
// pair and the group whose only member is invisible are dropped too. The Bathroom stays, because
// Invisible="0" does not hide it. The first group keeps document order even though its coordinator
// is listed second.
TEST(Topology, ReadsAHouseholdOfBondedSpeakersInBothFirmwareForms) {
    const Topology expected{{
        group(kKitchen, {kLiving, kKitchen, kOffice}),
        group(kKueche, {kKueche}),
        group(kBathroom, {kBathroom}),
    }};
    // Each form is parsed on its own and must yield exactly the same groups.
    for (const QString& document : {kCurrentFirmware, kOlderFirmware}) {
        const auto result = Topology::parse(document);
        // The message carries the error's description, so a rejected document shows why it was
        // rejected.
        ASSERT_TRUE(result) << describe(result);
        EXPECT_EQ(result.value(), expected) << describe(result);
    }
}

// Each row is a fragment placed inside ZoneGroups within a full current-form document, checked
// against the exact list of groups it must yield, order included.
TEST(Topology, AppliesTheMemberAndCoordinatorRules) {
    const ZoneMember a = member(u"RINCON_A", u"A", u"10.0.0.1");
    const ZoneMember b = member(u"RINCON_B", u"B", u"10.0.0.2");
    const ZoneMember c = member(u"RINCON_C", u"C", u"10.0.0.3");
    // Members written as a, b, c below, with these locations.
    const QString memberA =
        uR"(<ZoneGroupMember UUID="RINCON_A" Location="http://10.0.0.1:1400/xml/device_description.xml" ZoneName="A")"_s;
    const QString memberB =
        uR"(<ZoneGroupMember UUID="RINCON_B" Location="http://10.0.0.2:1400/xml/device_description.xml" ZoneName="B")"_s;
    const QString memberC =
        uR"(<ZoneGroupMember UUID="RINCON_C" Location="http://10.0.0.3:1400/xml/device_description.xml" ZoneName="C")"_s;
    struct Row {
        const char* name;
        QString groups; // inside <ZoneGroups>
        QList<ZoneGroup> expected;
    };
    // In the invisible-coordinator row, a is named but hidden, so b, the first visible member,
    // coordinates and a is left out. With Coordinator="UUID:RINCON_C" only the lower-case prefix
    // would be stripped, so no member matches and b coordinates. In the location row, members
    // whose host is a name, an IPv6 literal or an octet above 255 are dropped. The hexadecimal
    // host is still read as an IPv4 address.
    const Row rows[] = {
        {"a coordinator written with uuid: is the member it names, members keep their order",
         uR"(<ZoneGroup Coordinator="uuid:RINCON_B" ID="RINCON_A:1">)"_s + memberA + u"/>"_s + memberB +
             u"/></ZoneGroup>"_s,
         {group(b, {a, b})}},
        {"a coordinator that is invisible gives way to the first visible member",
         uR"(<ZoneGroup Coordinator="RINCON_A">)"_s + memberA + uR"( Invisible="1"/>)"_s + memberB + u"/>"_s +
             memberC + u"/></ZoneGroup>"_s,
         {group(b, {b, c})}},
        {"without a Coordinator attribute the first member coordinates",
         u"<ZoneGroup>"_s + memberA + u"/>"_s + memberB + u"/></ZoneGroup>"_s,
         {group(a, {a, b})}},
        {"a Coordinator naming nobody, or differing in case, leaves the first member",
         uR"(<ZoneGroup Coordinator="RINCON_X">)"_s + memberA +
             uR"(/></ZoneGroup><ZoneGroup Coordinator="rincon_c">)"_s + memberB + u"/>"_s + memberC +
             uR"(/></ZoneGroup><ZoneGroup Coordinator="UUID:RINCON_C">)"_s + memberB + u"/>"_s + memberC +
             u"/></ZoneGroup>"_s,
         {group(a, {a}), group(b, {b, c}), group(b, {b, c})}},
        {"member ids lose uuid: but keep any other prefix",
         uR"(<ZoneGroup Coordinator="RINCON_B"><ZoneGroupMember UUID="uuid:RINCON_B" Location="http://10.0.0.2/" ZoneName="B"/><ZoneGroupMember UUID="UUID:RINCON_A" Location="http://10.0.0.1/" ZoneName="A"/></ZoneGroup>)"_s,
         {group(b, {b, member(u"UUID:RINCON_A", u"A", u"10.0.0.1")})}},
        {"groups whose members are all invisible, or that have none, are left out",
         u"<ZoneGroup>"_s + memberA +
             uR"( Invisible="1"/></ZoneGroup><ZoneGroup Coordinator="RINCON_B"/>)"_s +
             u"<ZoneGroup></ZoneGroup><ZoneGroup>"_s + memberC + u"/></ZoneGroup>"_s,
         {group(c, {c})}},
        {"only Invisible=\"1\" hides a member",
         u"<ZoneGroup>"_s + memberA + uR"( Invisible="0"/>)"_s + memberB + uR"( Invisible="true"/>)"_s +
             memberC +
             uR"( Invisible=" 1"/><ZoneGroupMember UUID="RINCON_D" Location="http://10.0.0.4/" Invisible="01"/><ZoneGroupMember UUID="RINCON_E" Location="http://10.0.0.5/" Invisible="1"/></ZoneGroup>)"_s,
         {group(a, {a, b, c, member(u"RINCON_D", u"", u"10.0.0.4")})}},
        {"the ip is the host of Location alone; members without a usable UUID or Location are dropped",
         uR"(<ZoneGroup>
              <ZoneGroupMember UUID="RINCON_1" Location="http://192.168.178.23:1400/xml/device_description.xml?x=1#f" ZoneName="One"/>
              <ZoneGroupMember UUID="RINCON_2" Location="http://admin@10.0.0.2:80" ZoneName="Two"/>
              <ZoneGroupMember UUID="RINCON_10" Location="http://sonos-2.local:1400/" ZoneName="a name, not an address"/>
              <ZoneGroupMember UUID="RINCON_11" Location="http://[fe80::1]:1400/" ZoneName="IPv6"/>
              <ZoneGroupMember UUID="RINCON_12" Location="http://192.168.1.256:1400/" ZoneName="no IPv4 address"/>
              <ZoneGroupMember UUID="RINCON_13" Location="http://0x7f000001:1400/" ZoneName="hexadecimal, read as the address"/>
              <ZoneGroupMember Location="http://10.0.0.9:1400/xml/device_description.xml" ZoneName="no UUID"/>
              <ZoneGroupMember uuid="RINCON_3" Location="http://10.0.0.9:1400/" ZoneName="uuid in lower case"/>
              <ZoneGroupMember UUID="RINCON_4" ZoneName="no Location"/>
              <ZoneGroupMember UUID="RINCON_5" Location="" ZoneName="empty"/>
              <ZoneGroupMember UUID="RINCON_6" Location="/xml/device_description.xml" ZoneName="no host"/>
              <ZoneGroupMember UUID="RINCON_7" Location="http://" ZoneName="empty host"/>
              <ZoneGroupMember UUID="RINCON_8" Location="http://10.0.0.9:port/" ZoneName="not a URL"/>
              <ZoneGroupMember UUID="RINCON_9" Location="10.0.0.9:1400/xml" ZoneName="no scheme"/>
            </ZoneGroup>)"_s,
         {group(member(u"RINCON_1", u"One", u"192.168.178.23"),
                {member(u"RINCON_1", u"One", u"192.168.178.23"), member(u"RINCON_2", u"Two", u"10.0.0.2"),
                 member(u"RINCON_13", u"hexadecimal, read as the address", u"127.0.0.1")})}},
        {"a member without ZoneName has an empty name; entities in names are resolved",
         uR"(<ZoneGroup><ZoneGroupMember UUID="RINCON_A" Location="http://10.0.0.1/"/><ZoneGroupMember UUID="RINCON_B" Location="http://10.0.0.2/" ZoneName="Kid&apos;s &amp; Guest&#x20;Room"/></ZoneGroup>)"_s,
         {group(member(u"RINCON_A", u"", u"10.0.0.1"),
                {member(u"RINCON_A", u"", u"10.0.0.1"),
                 member(u"RINCON_B", u"Kid's & Guest Room", u"10.0.0.2")})}},
        {"members outside any group are ignored",
         memberA + u"/><ZoneGroup>"_s + memberB + u"/></ZoneGroup>"_s + memberC + u"/>"_s,
         {group(b, {b})}},
        {"elements nested in a member are not members, whatever their attributes",
         u"<ZoneGroup>"_s + memberA +
             uR"(><Satellite UUID="RINCON_S" Location="http://10.0.0.8/" ZoneName="A" Invisible="0"/><Device UUID="RINCON_T" Location="http://10.0.0.9/"/></ZoneGroupMember></ZoneGroup>)"_s,
         {group(a, {a})}},
        {"names are matched as written, case and prefix included",
         u"<zonegroup>"_s + memberA + u"/></zonegroup><s:ZoneGroup xmlns:s=\"urn:x\">"_s + memberB +
             u"/></s:ZoneGroup><ZoneGroup><zoneGroupMember UUID=\"RINCON_X\" "_s
             u"Location=\"http://10.0.0.7/\"/>" +
             memberC + u"/></ZoneGroup>"_s,
         {group(c, {c})}},
        {"a household without groups is empty, not an error", u""_s, {}},
    };
    // SCOPED_TRACE tags every failure in this iteration with the row's name.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty VanishedDevices closes each document, so any rejection comes from the fragment
        // itself. The empty fragment leaves ZoneGroups empty and must give an empty topology.
        const auto result = Topology::parse(u"<ZoneGroupState><ZoneGroups>"_s + row.groups +
                                            u"</ZoneGroups><VanishedDevices/></ZoneGroupState>"_s);
        ASSERT_TRUE(result) << describe(result);
        // Topology is built from the group list alone, as in the household test.
        EXPECT_EQ(result.value(), Topology{row.expected}) << describe(result);
    }
}

// bareUUID strips one lower-case "uuid:" at position zero. Upper case, a leading space or a
// missing colon leave the text unchanged. A doubled prefix loses only its first copy, and "uuid:"
// alone becomes empty.
TEST(Topology, BareUUIDRemovesOnlyAnExactLeadingPrefix) {
    const std::pair<QString, QString> rows[] = {
        {u"uuid:RINCON_B8E9375C1F8A01400"_s, u"RINCON_B8E9375C1F8A01400"_s},
        {u"RINCON_B8E9375C1F8A01400"_s, u"RINCON_B8E9375C1F8A01400"_s},
        {u"UUID:RINCON_1"_s, u"UUID:RINCON_1"_s},
        {u" uuid:RINCON_1"_s, u" uuid:RINCON_1"_s},
        {u"uuid:uuid:RINCON_1"_s, u"uuid:RINCON_1"_s},
        {u"uuid:"_s, u""_s},
        {u"uuid"_s, u"uuid"_s},
        {u""_s, u""_s},
    };
    for (const auto& [text, bare] : rows) {
        // The input is printed so that a failing row can be identified.
        EXPECT_EQ(bareUUID(text), bare) << text.toStdString();
    }
}

// Every row, whatever its fault, must give the same malformed error with the same description; no
// partial topology comes back.
TEST(Topology, AnyFaultInTheDocumentFailsTheWholeParse) {
    const SonosError malformed = SonosError::malformed(u"invalid zone group state"_s);
    // The rows cover an empty or non-XML document, an unclosed root, an unclosed group after
    // complete ones, a second root, trailing text, an unquoted attribute, an undeclared entity,
    // nesting at one and at forty levels, and a size limit exceeded.
    const QString rows[] = {
        u""_s,
        u"ZoneGroupState"_s,
        u"<ZoneGroups>"_s,
        // Two whole groups are read before the fault; none of them may come back.
        u"<ZoneGroups>"_s + kGroups + u"<ZoneGroup></ZoneGroups>"_s,
        kOlderFirmware + u"<ZoneGroups/>"_s,
        kCurrentFirmware + u"garbage"_s,
        uR"(<ZoneGroups><ZoneGroup Coordinator=RINCON_A></ZoneGroup></ZoneGroups>)"_s,
        uR"(<ZoneGroups><ZoneGroup><ZoneGroupMember UUID="RINCON_A" Location="http://10.0.0.1/" ZoneName="&nbsp;"/></ZoneGroup></ZoneGroups>)"_s,
        // Real households never nest groups; read literally, nesting made the targets grow with the square
        // of the document.
        uR"(<ZoneGroups><ZoneGroup><ZoneGroupMember UUID="RINCON_A" Location="http://10.0.0.1/"/><ZoneGroup/></ZoneGroup></ZoneGroups>)"_s,
        u"<ZoneGroups>"_s + u"<ZoneGroup>"_s.repeated(40) +
            uR"(<ZoneGroupMember UUID="RINCON_A" Location="http://10.0.0.1/"/>)"_s +
            u"</ZoneGroup>"_s.repeated(40) + u"</ZoneGroups>"_s,
        // Well-formed, but longer than any household reports.
        u"<ZoneGroups>"_s + QString(kMaxZoneGroupStateSize, u' ') + u"</ZoneGroups>"_s,
    };
    // Only the first 80 characters are printed, because some rows are very long.
    for (const QString& document : rows) {
        // The extra parentheses keep the comma in Result's template arguments from splitting the
        // macro's arguments.
        EXPECT_EQ(Topology::parse(document), (Result<Topology, SonosError>(Failure{malformed})))
            << document.left(80).toStdString();
    }
}

// The body of a reply cut short anywhere, mid-character included: the root closes last, so no proper prefix
// is a complete document.
TEST(Topology, EveryTruncationOfARealDocumentIsMalformed) {
    // The one result that every cut must produce.
    const Result<Topology, SonosError> malformed =
        Failure{SonosError::malformed(u"invalid zone group state"_s)};
    // The UTF-8 bytes are cut rather than the QString, so some cuts split a multi-byte character,
    // such as the ü in the non-ASCII room name.
    const QByteArray bytes = kCurrentFirmware.toUtf8();
    // Cut 0 gives an empty document. The loop stops one byte short of the full length; the whole
    // document is checked after the loop.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        const auto result = Topology::parse(QString::fromUtf8(bytes.first(cut)));
        ASSERT_EQ(result, malformed) << "cut at " << cut << ": " << describe(result);
    }
    // The uncut document must parse, which shows that the failures above come from truncation
    // alone.
    EXPECT_TRUE(Topology::parse(QString::fromUtf8(bytes)));
}

} // namespace
} // namespace tessary
