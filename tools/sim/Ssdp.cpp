/*
 * Handles the SSDP side of a simulated speaker. parseMSearch reads a received datagram into an
 * MSearch, answersSearch decides whether that search gets an answer, and searchAnswer builds the
 * HTTP-style reply for one speaker address and port. No function keeps state. A reply reflects the
 * speaker's SSDP settings at the moment it is built.
 */
#include "tools/sim/Ssdp.h"

#include "tools/sim/Description.h"

#include <QList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim {

std::optional<MSearch> parseMSearch(const QByteArray& datagram) {
    // Splitting on LF alone also handles CRLF, because each line is trimmed before it is compared.
    const auto lines = datagram.split('\n');
    if (lines.isEmpty() || lines.front().trimmed() != "M-SEARCH * HTTP/1.1") {
        return std::nullopt;
    }
    MSearch search;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto& line = lines[i];
        const auto colon = line.indexOf(':');
        // Lines with no colon, or starting with one, are ignored. Names are compared uppercased,
        // and a repeated header overrides the earlier one.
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
            // For example, "MX: 9" gives 5, while "MX: -2" and "MX: x" both give 1.
            search.maxWaitSeconds = ok && seconds >= 0 ? std::min(seconds, 5) : 1;
        }
    }
    return search;
}

bool answersSearch(const MSearch& search) {
    // MAN must be exactly "ssdp:discover", quotes included, or the search is ignored.
    return search.discover &&
           (search.searchTarget == kZonePlayerType || search.searchTarget == QLatin1String("ssdp:all"));
}

QByteArray searchAnswer(const Household& household, const Speaker& speaker, const QString& address,
                        quint16 port) {
    // A location that answers 404: a path no player serves.
    const auto path =
        speaker.ssdp.location == SsdpLocation::description ? QString(kDescriptionPath) : u"/xml/gone.xml"_s;
    QString text;
    text += u"HTTP/1.1 200 OK\r\n"_s;
    text += u"CACHE-CONTROL: max-age = 1800\r\n"_s;
    text += u"EXT:\r\n"_s;
    text += u"LOCATION: http://%1:%2%3\r\n"_s.arg(address).arg(port).arg(path);
    text += u"SERVER: %1\r\n"_s.arg(speaker.server());
    // ST is always the zone player type, even when the search asked for ssdp:all.
    text += u"ST: %1\r\n"_s.arg(kZonePlayerType);
    text += u"USN: uuid:%1::%2\r\n"_s.arg(speaker.uuid(), kZonePlayerType);
    text += u"X-RINCON-HOUSEHOLD: %1\r\n"_s.arg(household.id);
    // Both boot headers carry the same bootSeq value.
    text += u"X-RINCON-BOOTSEQ: %1\r\n"_s.arg(speaker.bootSeq);
    text += u"BOOTID.UPNP.ORG: %1\r\n"_s.arg(speaker.bootSeq);
    text += u"X-RINCON-WIFIMODE: 0\r\n"_s;
    text += u"X-RINCON-VARIANT: 1\r\n"_s;
    text += u"\r\n"_s;
    return text.toUtf8();
}

} // namespace tessary::sim
