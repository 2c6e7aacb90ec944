#include "tools/sim/Ssdp.h"

#include "tools/sim/Description.h"

#include <QList>

#include <algorithm>

namespace tessary::sim {

std::optional<MSearch> parseMSearch(const QByteArray& datagram) {
    const auto lines = datagram.split('\n');
    if (lines.isEmpty() || lines.front().trimmed() != "M-SEARCH * HTTP/1.1") {
        return std::nullopt;
    }
    MSearch search;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto& line = lines[i];
        const auto colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const auto name = line.left(colon).trimmed().toUpper();
        const auto value = line.mid(colon + 1).trimmed();
        if (name == "ST") {
            search.searchTarget = QString::fromUtf8(value);
        } else if (name == "MAN") {
            search.discover = value == "\"ssdp:discover\"";
        } else if (name == "MX") {
            bool ok = false;
            const int seconds = value.toInt(&ok);
            search.maxWaitSeconds = ok && seconds >= 0 ? std::min(seconds, 5) : 1;
        }
    }
    return search;
}

bool answersSearch(const MSearch& search) {
    return search.discover &&
           (search.searchTarget == kZonePlayerType || search.searchTarget == QLatin1String("ssdp:all"));
}

QByteArray searchAnswer(const Household& household, const Speaker& speaker, const QString& address,
                        quint16 port) {
    // A location that answers 404: a path no player serves.
    const auto path = speaker.ssdp.location == SsdpLocation::description ? QString(kDescriptionPath)
                                                                         : QStringLiteral("/xml/gone.xml");
    QString text;
    text += QStringLiteral("HTTP/1.1 200 OK\r\n");
    text += QStringLiteral("CACHE-CONTROL: max-age = 1800\r\n");
    text += QStringLiteral("EXT:\r\n");
    text += QStringLiteral("LOCATION: http://%1:%2%3\r\n").arg(address).arg(port).arg(path);
    text += QStringLiteral("SERVER: %1\r\n").arg(speaker.server());
    text += QStringLiteral("ST: %1\r\n").arg(kZonePlayerType);
    text += QStringLiteral("USN: uuid:%1::%2\r\n").arg(speaker.uuid(), kZonePlayerType);
    text += QStringLiteral("X-RINCON-HOUSEHOLD: %1\r\n").arg(household.id);
    text += QStringLiteral("X-RINCON-BOOTSEQ: %1\r\n").arg(speaker.bootSeq);
    text += QStringLiteral("BOOTID.UPNP.ORG: %1\r\n").arg(speaker.bootSeq);
    text += QStringLiteral("X-RINCON-WIFIMODE: 0\r\n");
    text += QStringLiteral("X-RINCON-VARIANT: 1\r\n");
    text += QStringLiteral("\r\n");
    return text.toUtf8();
}

} // namespace tessary::sim
