/*
 * Builds the ZoneGroupState XML text for a simulated household. zoneGroupState wraps zoneGroups,
 * and in the current form also vanishedDevices. zoneGroups walks speakers in household order and
 * writes each group once through zoneGroup, which expands every member room through roomMembers.
 * roomMembers uses bondsOf to find the bonded parts and their channel map, and memberAttributes to
 * write each member's attributes. Every attribute value passes through xmlEscaped, and nothing
 * here modifies the Household.
 */
#include "tools/sim/Topology.h"

#include "tools/sim/Soap.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim {
namespace {

// The leading space lets attributes be appended straight after an element name or after each
// other; only the value is escaped.
QString attribute(QLatin1String name, const QString& value) {
    return u" %1=\"%2\""_s.arg(name, xmlEscaped(value));
}

// There is no code for the main speaker's own channel, because bondsOf writes that itself; any
// other value yields an empty code.
QString channelCode(BondChannel channel) {
    switch (channel) {
    case BondChannel::right:
        return u"RF"_s;
    case BondChannel::leftRear:
        return u"LR"_s;
    case BondChannel::rightRear:
        return u"RR"_s;
    case BondChannel::subwoofer:
        return u"SW"_s;
    }
    return {};
}

// The speakers bonded to one main speaker and the map that says which channel each plays: a stereo pair's
// ChannelMapSet ("A:LF,LF;B:RF,RF") or a home theatre's HTSatChanMapSet ("A:LF,RF;B:SW;C:LR").
struct RoomBonds {
    std::vector<SpeakerIndex> parts;
    bool stereoPair = false;
    QString channelMap;
};

// Scans every speaker for bonds naming this main, so parts keep household index order. A single
// right-channel part makes the room a stereo pair; otherwise it is a home theatre. With main A and
// part B on the right, the map is "A:LF,LF;B:RF,RF". With B as subwoofer and C as left rear, it is
// "A:LF,RF;B:SW;C:LR".
RoomBonds bondsOf(const Household& household, SpeakerIndex main) {
    RoomBonds bonds;
    for (SpeakerIndex i = 0; i < household.speakers.size(); ++i) {
        const auto& bond = household.speakers[i].bond;
        if (bond && bond->main == main) {
            bonds.parts.push_back(i);
            bonds.stereoPair = bonds.stereoPair || bond->channel == BondChannel::right;
        }
    }
    // An unbonded speaker gets no parts and an empty map, and the caller writes it as a plain
    // member.
    if (bonds.parts.empty()) {
        return bonds;
    }
    QStringList entries{household.speakers[main].uuid() + (bonds.stereoPair ? u":LF,LF"_s : u":LF,RF"_s)};
    for (const auto part : bonds.parts) {
        const auto code = channelCode(household.speakers[part].bond->channel);
        entries << household.speakers[part].uuid() + QLatin1Char(':') + code +
                       (bonds.stereoPair ? QLatin1Char(',') + code : QString());
    }
    bonds.channelMap = entries.join(QLatin1Char(';'));
    return bonds;
}

// The attributes of a ZoneGroupMember or Satellite, in the order current firmware writes them.
QString memberAttributes(const Household& household, const Speaker& speaker, const QString& mapAttributes) {
    QString text;
    text += attribute(QLatin1String("UUID"), speaker.uuid());
    text += attribute(QLatin1String("Location"),
                      u"http://%1:%2/xml/device_description.xml"_s.arg(speaker.ip).arg(household.httpPort));
    text += attribute(QLatin1String("ZoneName"), speaker.room);
    text += attribute(QLatin1String("Icon"), QString());
    text += attribute(QLatin1String("Configuration"), u"1"_s);
    // Invisible and IsZoneBridge are written only when set, never as "0".
    if (!speaker.visible()) {
        text += attribute(QLatin1String("Invisible"), u"1"_s);
    }
    if (speaker.zoneBridge) {
        text += attribute(QLatin1String("IsZoneBridge"), u"1"_s);
    }
    text += attribute(QLatin1String("SoftwareVersion"), speaker.softwareVersion);
    text += attribute(QLatin1String("SWGen"), u"2"_s);
    text += attribute(QLatin1String("MinCompatibleVersion"), u"78.0-00000"_s);
    text += attribute(QLatin1String("LegacyCompatibleVersion"), u"58.0-00000"_s);
    // The bond map goes before BootSeq to keep the firmware's order; it is empty for an unbonded
    // speaker.
    text += mapAttributes;
    text += attribute(QLatin1String("BootSeq"), QString::number(speaker.bootSeq));
    // These trailing values are the same fixed text for every speaker.
    text += u" TVConfigurationError=\"0\" HdmiCecAvailable=\"0\" WirelessMode=\"0\" "
            "WirelessLeafOnly=\"0\" ChannelFreq=\"2412\" BehindWifiExtender=\"0\" "
            "WifiEnabled=\"1\" EthLink=\"0\" Orientation=\"0\" RoomCalibrationState=\"4\" "
            "SecureRegState=\"3\" VoiceConfigState=\"0\" MicEnabled=\"0\" AirPlayEnabled=\"1\" "
            "IdleState=\"1\" MoreInfo=\"\" SSLPort=\"1443\" HHSSLPort=\"1843\""_s;
    return text;
}

// A main speaker with its bonded parts: a stereo pair's second half follows as an invisible member of its
// own, satellites are nested in the main member.
QString roomMembers(const Household& household, SpeakerIndex main) {
    const auto bonds = bondsOf(household, main);
    const auto& speakers = household.speakers;
    if (bonds.parts.empty()) {
        return u"<ZoneGroupMember%1/>"_s.arg(memberAttributes(household, speakers[main], {}));
    }
    // Both halves of a pair carry the same ChannelMapSet and are written as sibling members.
    if (bonds.stereoPair) {
        const auto map = attribute(QLatin1String("ChannelMapSet"), bonds.channelMap);
        QString text = u"<ZoneGroupMember%1/>"_s.arg(memberAttributes(household, speakers[main], map));
        for (const auto part : bonds.parts) {
            text += u"<ZoneGroupMember%1/>"_s.arg(memberAttributes(household, speakers[part], map));
        }
        return text;
    }
    // Satellites are children of the main member, so that element is opened here and closed after
    // them.
    const auto map = attribute(QLatin1String("HTSatChanMapSet"), bonds.channelMap);
    QString text = u"<ZoneGroupMember%1>"_s.arg(memberAttributes(household, speakers[main], map));
    for (const auto part : bonds.parts) {
        text += u"<Satellite%1/>"_s.arg(memberAttributes(household, speakers[part], map));
    }
    return text + u"</ZoneGroupMember>"_s;
}

// The coordinator is written by UUID, looked up from its speaker index; each listed member expands
// to its whole room.
QString zoneGroup(const Household& household, const Group& group) {
    QString text = u"<ZoneGroup%1%2>"_s.arg(
        attribute(QLatin1String("Coordinator"), household.speakers[group.coordinator].uuid()),
        attribute(QLatin1String("ID"), group.id));
    for (const auto member : group.members) {
        text += roomMembers(household, member);
    }
    return text + u"</ZoneGroup>"_s;
}

// Groups in the order of their first speaker in the household; a speaker alone is a group of its own.
QString zoneGroups(const Household& household) {
    QString text = u"<ZoneGroups>"_s;
    // One flag per group index, so a group is written at the position of its first unbonded
    // speaker and never twice.
    std::vector<bool> written(household.groups.size(), false);
    for (SpeakerIndex i = 0; i < household.speakers.size(); ++i) {
        const auto& speaker = household.speakers[i];
        // Bonded speakers are skipped here because their main speaker's roomMembers writes them.
        if (speaker.bond) {
            continue;
        }
        if (const auto group = household.groupOf(i)) {
            if (!written[*group]) {
                written[*group] = true;
                text += zoneGroup(household, household.groups[*group]);
            }
            continue;
        }
        // An ungrouped speaker gets a group of its own with itself as coordinator and only member.
        // Its ID is its UUID and boot sequence, so uuid X with bootSeq 7 gives "X:7".
        text += zoneGroup(household, {u"%1:%2"_s.arg(speaker.uuid()).arg(speaker.bootSeq), i, {i}});
    }
    return text + u"</ZoneGroups>"_s;
}

QString vanishedDevices(const Household& household) {
    // With no vanished players, the element is written self-closed rather than empty.
    if (household.vanished.empty()) {
        return u"<VanishedDevices/>"_s;
    }
    QString text = u"<VanishedDevices>"_s;
    for (const auto& device : household.vanished) {
        text += u"<Device%1%2%3/>"_s.arg(attribute(QLatin1String("UUID"), device.uuid),
                                         attribute(QLatin1String("ZoneName"), device.room),
                                         attribute(QLatin1String("Reason"), device.reason));
    }
    return text + u"</VanishedDevices>"_s;
}

} // namespace

QString zoneGroupState(const Household& household) {
    // The older form is the bare ZoneGroups element, with no ZoneGroupState wrapper and no
    // vanished list.
    if (household.zoneGroupStateForm == ZoneGroupStateForm::older) {
        return zoneGroups(household);
    }
    return u"<ZoneGroupState>"_s + zoneGroups(household) + vanishedDevices(household) +
           u"</ZoneGroupState>"_s;
}

} // namespace tessary::sim
