#include "tools/sim/Topology.h"

#include "tools/sim/Soap.h"

#include <QStringList>

#include <algorithm>

namespace tessary::sim {
namespace {

QString attribute(QLatin1String name, const QString& value) {
    return QStringLiteral(" %1=\"%2\"").arg(name, xmlEscaped(value));
}

QString channelCode(BondChannel channel) {
    switch (channel) {
    case BondChannel::right:
        return QStringLiteral("RF");
    case BondChannel::leftRear:
        return QStringLiteral("LR");
    case BondChannel::rightRear:
        return QStringLiteral("RR");
    case BondChannel::subwoofer:
        return QStringLiteral("SW");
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

RoomBonds bondsOf(const Household& household, SpeakerIndex main) {
    RoomBonds bonds;
    for (SpeakerIndex i = 0; i < household.speakers.size(); ++i) {
        const auto& bond = household.speakers[i].bond;
        if (bond && bond->main == main) {
            bonds.parts.push_back(i);
            bonds.stereoPair = bonds.stereoPair || bond->channel == BondChannel::right;
        }
    }
    if (bonds.parts.empty()) {
        return bonds;
    }
    QStringList entries{household.speakers[main].uuid() +
                        (bonds.stereoPair ? QStringLiteral(":LF,LF") : QStringLiteral(":LF,RF"))};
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
    text += attribute(
        QLatin1String("Location"),
        QStringLiteral("http://%1:%2/xml/device_description.xml").arg(speaker.ip).arg(household.httpPort));
    text += attribute(QLatin1String("ZoneName"), speaker.room);
    text += attribute(QLatin1String("Icon"), QString());
    text += attribute(QLatin1String("Configuration"), QStringLiteral("1"));
    if (!speaker.visible()) {
        text += attribute(QLatin1String("Invisible"), QStringLiteral("1"));
    }
    if (speaker.zoneBridge) {
        text += attribute(QLatin1String("IsZoneBridge"), QStringLiteral("1"));
    }
    text += attribute(QLatin1String("SoftwareVersion"), speaker.softwareVersion);
    text += attribute(QLatin1String("SWGen"), QStringLiteral("2"));
    text += attribute(QLatin1String("MinCompatibleVersion"), QStringLiteral("78.0-00000"));
    text += attribute(QLatin1String("LegacyCompatibleVersion"), QStringLiteral("58.0-00000"));
    text += mapAttributes;
    text += attribute(QLatin1String("BootSeq"), QString::number(speaker.bootSeq));
    text +=
        QStringLiteral(" TVConfigurationError=\"0\" HdmiCecAvailable=\"0\" WirelessMode=\"0\" "
                       "WirelessLeafOnly=\"0\" ChannelFreq=\"2412\" BehindWifiExtender=\"0\" "
                       "WifiEnabled=\"1\" EthLink=\"0\" Orientation=\"0\" RoomCalibrationState=\"4\" "
                       "SecureRegState=\"3\" VoiceConfigState=\"0\" MicEnabled=\"0\" AirPlayEnabled=\"1\" "
                       "IdleState=\"1\" MoreInfo=\"\" SSLPort=\"1443\" HHSSLPort=\"1843\"");
    return text;
}

// A main speaker with its bonded parts: a stereo pair's second half follows as an invisible member of its
// own, satellites are nested in the main member.
QString roomMembers(const Household& household, SpeakerIndex main) {
    const auto bonds = bondsOf(household, main);
    const auto& speakers = household.speakers;
    if (bonds.parts.empty()) {
        return QStringLiteral("<ZoneGroupMember%1/>").arg(memberAttributes(household, speakers[main], {}));
    }
    if (bonds.stereoPair) {
        const auto map = attribute(QLatin1String("ChannelMapSet"), bonds.channelMap);
        QString text =
            QStringLiteral("<ZoneGroupMember%1/>").arg(memberAttributes(household, speakers[main], map));
        for (const auto part : bonds.parts) {
            text +=
                QStringLiteral("<ZoneGroupMember%1/>").arg(memberAttributes(household, speakers[part], map));
        }
        return text;
    }
    const auto map = attribute(QLatin1String("HTSatChanMapSet"), bonds.channelMap);
    QString text =
        QStringLiteral("<ZoneGroupMember%1>").arg(memberAttributes(household, speakers[main], map));
    for (const auto part : bonds.parts) {
        text += QStringLiteral("<Satellite%1/>").arg(memberAttributes(household, speakers[part], map));
    }
    return text + QStringLiteral("</ZoneGroupMember>");
}

QString zoneGroup(const Household& household, const Group& group) {
    QString text =
        QStringLiteral("<ZoneGroup%1%2>")
            .arg(attribute(QLatin1String("Coordinator"), household.speakers[group.coordinator].uuid()),
                 attribute(QLatin1String("ID"), group.id));
    for (const auto member : group.members) {
        text += roomMembers(household, member);
    }
    return text + QStringLiteral("</ZoneGroup>");
}

// Groups in the order of their first speaker in the household; a speaker alone is a group of its own.
QString zoneGroups(const Household& household) {
    QString text = QStringLiteral("<ZoneGroups>");
    std::vector<bool> written(household.groups.size(), false);
    for (SpeakerIndex i = 0; i < household.speakers.size(); ++i) {
        const auto& speaker = household.speakers[i];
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
        text +=
            zoneGroup(household, {QStringLiteral("%1:%2").arg(speaker.uuid()).arg(speaker.bootSeq), i, {i}});
    }
    return text + QStringLiteral("</ZoneGroups>");
}

QString vanishedDevices(const Household& household) {
    if (household.vanished.empty()) {
        return QStringLiteral("<VanishedDevices/>");
    }
    QString text = QStringLiteral("<VanishedDevices>");
    for (const auto& device : household.vanished) {
        text += QStringLiteral("<Device%1%2%3/>")
                    .arg(attribute(QLatin1String("UUID"), device.uuid),
                         attribute(QLatin1String("ZoneName"), device.room),
                         attribute(QLatin1String("Reason"), device.reason));
    }
    return text + QStringLiteral("</VanishedDevices>");
}

} // namespace

QString zoneGroupState(const Household& household) {
    if (household.zoneGroupStateForm == ZoneGroupStateForm::older) {
        return zoneGroups(household);
    }
    return QStringLiteral("<ZoneGroupState>") + zoneGroups(household) + vanishedDevices(household) +
           QStringLiteral("</ZoneGroupState>");
}

} // namespace tessary::sim
