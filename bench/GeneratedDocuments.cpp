/*
 * Builds the benchmark documents as plain strings. zoneGroupState lays players out as rooms of
 * four kinds, counts those rooms, and wraps them in groups of one, two and three after a group
 * holding only player 0. favoritesResult cycles five item shapes into a favorites list. Both use
 * rincon for each player's identifier and playerElement for the long attribute list, which leaves
 * its start tag open for the caller's extra text to close. Nothing is kept between calls, so the
 * same argument gives the same document.
 */
#include "bench/GeneratedDocuments.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

// Each player gets a distinct identifier by adding its number to a fixed hex base: player 3 gives
// F20003, so RINCON_48A6B8F2000301400.
QString rincon(int player) {
    return u"RINCON_48A6B8"_s + QString::number(0xF20000 + player, 16).toUpper() + u"01400"_s;
}

} // namespace

QString playerElement(const QString& element, int player, const QString& room, const QString& extra) {
    return uR"(<%1 UUID="%2" Location="http://192.168.1.%3:1400/xml/device_description.xml" ZoneName="%4" Icon="" Configuration="1" SoftwareVersion="79.1-56030" SWGen="2" MinCompatibleVersion="78.0-00000" LegacyCompatibleVersion="58.0-00000" BootSeq="%5" TVConfigurationError="0" HdmiCecAvailable="0" WirelessMode="1" WirelessLeafOnly="0" ChannelFreq="5180" BehindWifiExtender="0" WifiEnabled="1" EthLink="0" Orientation="0" RoomCalibrationState="4" SecureRegState="3" VoiceConfigState="0" MicEnabled="1" AirPlayEnabled="1" IdleState="0" MoreInfo="" SSLPort="1443" HHSSLPort="1843" )"_s
               .arg(element, rincon(player), QString::number(10 + player), room,
                    QString::number(40 + player)) +
           extra;
}

Household zoneGroupState(int players) {
    QStringList rooms; // each a complete visible ZoneGroupMember
    int player = 1;    // the Boost is player 0
    // Kinds cycle home theatre, stereo pair, single, stereo pair, and a kind needing more players
    // than are left falls back to a single. For 8 players, player 1 starts a home theatre (players
    // 1 to 4), player 5 a pair (5 and 6) and player 7 a single, giving three rooms.
    for (int kind = 0; player < players; ++kind) {
        const QString room = u"Room "_s + QString::number(rooms.size() + 1);
        const int left = players - player;
        if (kind % 4 == 0 && left >= 4) {
            QString satellites;
            // The three satellites are nested inside the home theatre's member and marked
            // invisible, so one room string holds four players but one visible member.
            for (int s = 1; s <= 3; ++s) {
                satellites += playerElement(u"Satellite"_s, player + s, room, uR"(Invisible="1"/>)"_s);
            }
            rooms.append(playerElement(u"ZoneGroupMember"_s, player, room,
                                       uR"(HTSatChanMapSet="%1:LF,RF;%2:LR;%3:RR;%4:SW">)"_s.arg(
                                           rincon(player), rincon(player + 1), rincon(player + 2),
                                           rincon(player + 3))) +
                         satellites + u"</ZoneGroupMember>"_s);
            player += 4;
        } else if (kind % 2 == 1 && left >= 2) {
            const QString channels =
                uR"(ChannelMapSet="%1:LF,LF;%2:RF,RF")"_s.arg(rincon(player), rincon(player + 1));
            // Both halves of a pair carry the same channel map and share one room string; only the
            // second is invisible.
            rooms.append(
                playerElement(u"ZoneGroupMember"_s, player, room, channels + u"/>"_s) +
                playerElement(u"ZoneGroupMember"_s, player + 1, room, channels + uR"( Invisible="1"/>)"_s));
            player += 2;
        } else {
            rooms.append(playerElement(u"ZoneGroupMember"_s, player, room, u"/>"_s));
            player += 1;
        }
    }

    QString groups =
        uR"(<ZoneGroup Coordinator="%1" ID="%1:5">)"_s.arg(rincon(0)) +
        playerElement(u"ZoneGroupMember"_s, 0, u"BOOST"_s, uR"(Invisible="1" IsZoneBridge="1"/>)"_s) +
        u"</ZoneGroup>"_s;
    // Group sizes run 1, 2, 3, 1, … through size % 3 + 1, the last group cut to the rooms left:
    // three rooms make groups of one and two.
    for (qsizetype first = 0, size = 1; first < rooms.size(); first += size, size = size % 3 + 1) {
        const qsizetype count = std::min(size, rooms.size() - first);
        // The last room of each group coordinates it, so the coordinator is rarely listed first.
        const qsizetype coordinatorRoom = first + count - 1;
        // The first quoted value in a room string is its first element's UUID, because UUID is the
        // first attribute playerElement writes.
        const QString coordinator = rooms[coordinatorRoom].section(u'"', 1, 1);
        // The ID joins the first room's UUID with first + 100, so the group starting at room index
        // 1 ends in :101.
        groups += uR"(<ZoneGroup Coordinator="%1" ID="%2:%3">)"_s.arg(
            coordinator, rooms[first].section(u'"', 1, 1), QString::number(first + 100));
        for (qsizetype r = first; r < first + count; ++r) {
            groups += rooms[r];
        }
        groups += u"</ZoneGroup>"_s;
    }
    // visibleRooms counts room strings, not players: the 8-player example returns 3.
    return {u"<ZoneGroupState><ZoneGroups>"_s + groups +
                u"</ZoneGroups><VanishedDevices/></ZoneGroupState>"_s,
            rooms.size()};
}

QString favoritesResult(int count) {
    struct Shape {
        const char16_t* uri;
        const char16_t* upnpClass;
        const char16_t* account;
        const char16_t* description;
    };
    const Shape shapes[] = {
        {u"x-sonosapi-stream:s%1?sid=254&flags=8224&sn=0", u"object.item.audioItem.audioBroadcast",
         u"SA_RINCON65031_", u"TuneIn Station"},
        {u"x-rincon-cpcontainer:1006206cspotify%3aplaylist%3a%1?sid=12&flags=8300&sn=3",
         u"object.container.playlistContainer", u"SA_RINCON3079_X_#Svc3079-0-Token", u"Spotify"},
        {u"x-rincon-cpcontainer:1004206calbum%3a%1?sid=204&flags=8300&sn=5",
         u"object.container.album.musicAlbum", u"SA_RINCON52231_X_#Svc52231-0-Token", u"Apple Music"},
        {u"", u"object.container.album.musicAlbum", u"SA_RINCON2311_X_#Svc2311-0-Token", u"Sonos Radio"},
        {u"x-file-cifs://nas/Music/Artist%20%1/Album/01%20Track.flac", u"object.item.audioItem.musicTrack",
         u"RINCON_AssociatedZPUDN", u""},
    };
    QString items;
    // Shapes repeat every five items; the fourth shape's empty URI leaves an empty res element.
    for (int i = 0; i < count; ++i) {
        const Shape& shape = shapes[i % std::size(shapes)];
        // The ampersand makes every title need escaping: it is escaped once in the item's title
        // and twice inside r:resMD, where the escaped metadata is escaped again, so & becomes
        // &amp;amp;.
        const QString title = u"Favorite "_s + QString::number(i) + u" & more"_s;
        const QString uri = QString::fromUtf16(shape.uri).replace(u"%1"_s, QString::number(1000 + i));
        const QString metadata =
            uR"(<DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/" xmlns:r="urn:schemas-rinconnetworks-com:metadata-1-0/" xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/"><item id="item%1" parentID="parent" restricted="true"><dc:title>)"_s
                .replace(u"%1"_s, QString::number(i)) +
            title.toHtmlEscaped() + u"</dc:title><upnp:class>"_s + QString::fromUtf16(shape.upnpClass) +
            uR"(</upnp:class><desc id="cdudn" nameSpace="urn:schemas-rinconnetworks-com:metadata-1-0/">)"_s +
            QString::fromUtf16(shape.account) + u"</desc></item></DIDL-Lite>"_s;
        items +=
            uR"(<item id="FV:2/)"_s + QString::number(i + 1) +
            uR"(" parentID="FV:2" restricted="false"><dc:title>)"_s + title.toHtmlEscaped() +
            uR"(</dc:title><upnp:class>object.itemobject.item.sonos-favorite</upnp:class><r:ordinal>)"_s +
            QString::number(i) + u"</r:ordinal><res protocolInfo=\"sonos.com-http:*:*:*\">"_s +
            uri.toHtmlEscaped() + u"</res><r:type>instantPlay</r:type><r:description>"_s +
            QString::fromUtf16(shape.description) + u"</r:description><r:resMD>"_s +
            metadata.toHtmlEscaped() + u"</r:resMD></item>"_s;
    }
    return uR"(<DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/" xmlns:r="urn:schemas-rinconnetworks-com:metadata-1-0/" xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/">)"_s +
           items + u"</DIDL-Lite>"_s;
}

} // namespace tessary
