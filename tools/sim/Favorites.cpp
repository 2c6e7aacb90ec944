#include "tools/sim/Favorites.h"

#include "tools/sim/Media.h"
#include "tools/sim/Soap.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>

namespace tessary::sim {
namespace {

// How a real player describes each kind: the class and service descriptor inside r:resMD (TuneIn is service
// 254, SA_RINCON65031_; the streaming service here is 9, SA_RINCON2311_), and the outer item's fields.
struct Style {
    FavoriteKind kind;
    QLatin1String element; // of the object in r:resMD: "item" or "container"
    QLatin1String objectPrefix;
    QLatin1String parentId;
    QLatin1String upnpClass;
    QLatin1String descriptor;
    QLatin1String type; // r:type
    QLatin1String protocolInfo;
};

const QLatin1String kServiceToken("SA_RINCON2311_X_#Svc2311-0-Token");

const std::array<Style, 5> kStyles{{
    {FavoriteKind::station, QLatin1String("item"), QLatin1String("F00092020"), QLatin1String("L"),
     QLatin1String("object.item.audioItem.audioBroadcast"), QLatin1String("SA_RINCON65031_"),
     QLatin1String("instantPlay"), QLatin1String("x-sonosapi-stream:*:*:*")},
    {FavoriteKind::playlist, QLatin1String("container"), QLatin1String(""),
     QLatin1String("10fe2664playlists"), QLatin1String("object.container.playlistContainer"), kServiceToken,
     QLatin1String("instantPlay"), QLatin1String("x-rincon-cpcontainer:*:*:*")},
    {FavoriteKind::album, QLatin1String("container"), QLatin1String(""), QLatin1String("10fe2664albums"),
     QLatin1String("object.container.album.musicAlbum"), kServiceToken, QLatin1String("instantPlay"),
     QLatin1String("x-rincon-cpcontainer:*:*:*")},
    {FavoriteKind::track, QLatin1String("item"), QLatin1String("10032020"), QLatin1String("10fe2664tracks"),
     QLatin1String("object.item.audioItem.musicTrack"), kServiceToken, QLatin1String("instantPlay"),
     QLatin1String("sonos.com-spotify:*:audio/x-spotify:*")},
    {FavoriteKind::shortcut, QLatin1String("container"), QLatin1String("10fe206cshortcut%3a"),
     QLatin1String("10fe2664"), QLatin1String("object.container"), kServiceToken, QLatin1String("shortcut"),
     QLatin1String("x-rincon-cpcontainer:*:*:*")},
}};

const Style& styleOf(FavoriteKind kind) {
    return *std::find_if(kStyles.begin(), kStyles.end(),
                         [kind](const Style& style) { return style.kind == kind; });
}

// The service's own id of what the URI plays: between the scheme and the query.
QString objectId(const Favorite& favorite) {
    const auto& style = styleOf(favorite.kind);
    if (favorite.uri.isEmpty()) {
        return style.objectPrefix + QString::fromLatin1(QUrl::toPercentEncoding(favorite.title));
    }
    auto body = favorite.uri.mid(favorite.uri.indexOf(QLatin1Char(':')) + 1);
    body.truncate(body.indexOf(QLatin1Char('?')) < 0 ? body.size() : body.indexOf(QLatin1Char('?')));
    return style.objectPrefix + body;
}

QString hexNumber(int number, int width) {
    return QStringLiteral("%1").arg(number, width, 16, QLatin1Char('0'));
}

} // namespace

QString defaultFavoriteUri(FavoriteKind kind, int number) {
    switch (kind) {
    case FavoriteKind::station:
        return QStringLiteral("x-sonosapi-stream:s%1?sid=254&flags=32").arg(24000 + number);
    case FavoriteKind::playlist:
        return QStringLiteral(
                   "x-rincon-cpcontainer:1006206cspotify%3aplaylist%3a37i9dQZF1DX%1?sid=9&flags=8300&sn=1")
            .arg(hexNumber(number, 6));
    case FavoriteKind::album:
        return QStringLiteral(
                   "x-rincon-cpcontainer:1004206cspotify%3aalbum%3a1weenld61qoidwY%1?sid=9&flags=8300&sn=1")
            .arg(hexNumber(number, 6));
    case FavoriteKind::track:
        return QStringLiteral(
                   "x-sonos-spotify:spotify%3atrack%3a4u7EnebtmKWzUH433cf5%1?sid=9&flags=8224&sn=1")
            .arg(hexNumber(number, 4));
    case FavoriteKind::shortcut:
        return {};
    }
    return {};
}

QString defaultFavoriteDescription(FavoriteKind kind) {
    switch (kind) {
    case FavoriteKind::station:
        return QStringLiteral("TuneIn Station");
    case FavoriteKind::playlist:
        return QStringLiteral("Spotify Playlist");
    case FavoriteKind::album:
        return QStringLiteral("Spotify Album");
    case FavoriteKind::track:
        return QStringLiteral("Spotify Track");
    case FavoriteKind::shortcut:
        return QStringLiteral("Spotify");
    }
    return {};
}

std::vector<Track> defaultContainerTracks(const Favorite& favorite) {
    std::vector<Track> tracks;
    for (int i = 1; i <= 4; ++i) {
        tracks.push_back(
            {QStringLiteral("%1 (%2)").arg(favorite.title).arg(i), favorite.artist,
             favorite.kind == FavoriteKind::album ? favorite.title : QString(),
             QStringLiteral("x-sonos-spotify:spotify%3atrack%3a%1%2?sid=9&flags=8224&sn=1")
                 .arg(QString::fromLatin1(QUrl::toPercentEncoding(favorite.title).toHex()).left(16),
                      hexNumber(i, 4)),
             180 + 23 * i});
    }
    return tracks;
}

QString favoriteMetaData(const Favorite& favorite) {
    const auto& style = styleOf(favorite.kind);
    QString content = QStringLiteral("<%1 id=\"%2\" parentID=\"%3\" restricted=\"true\">")
                          .arg(style.element, xmlEscaped(objectId(favorite)), style.parentId);
    content += element(QStringLiteral("dc:title"), favorite.title);
    content += element(QStringLiteral("upnp:class"), style.upnpClass);
    if (!favorite.artist.isEmpty()) {
        content += element(QStringLiteral("dc:creator"), favorite.artist);
    }
    content +=
        QStringLiteral("<desc id=\"cdudn\" nameSpace=\"urn:schemas-rinconnetworks-com:metadata-1-0/\">%1"
                       "</desc>")
            .arg(xmlEscaped(style.descriptor));
    content += QStringLiteral("</%1>").arg(style.element);
    return didlLite(content);
}

QString favoritesDocument(const std::vector<Favorite>& favorites, std::size_t start, std::size_t count) {
    QString items;
    const auto first = std::min(start, favorites.size());
    const auto end = first + std::min(count, favorites.size() - first);
    for (std::size_t i = first; i < end; ++i) {
        const auto& favorite = favorites[i];
        const auto& style = styleOf(favorite.kind);
        items += QStringLiteral("<item id=\"%1\" parentID=\"%2\" restricted=\"false\">")
                     .arg(xmlEscaped(favorite.id), kFavoritesContainer);
        items += element(QStringLiteral("dc:title"), favorite.title);
        items +=
            element(QStringLiteral("upnp:class"), QStringLiteral("object.itemobject.item.sonos-favorite"));
        items += element(QStringLiteral("r:ordinal"), QString::number(i));
        items += QStringLiteral("<res protocolInfo=\"%1\">%2</res>")
                     .arg(style.protocolInfo, xmlEscaped(favorite.uri));
        if (!favorite.uri.isEmpty()) {
            items += element(QStringLiteral("upnp:albumArtURI"),
                             QStringLiteral("/getaa?s=1&u=") +
                                 QString::fromLatin1(QUrl::toPercentEncoding(favorite.uri)));
        }
        items += element(QStringLiteral("r:type"), style.type);
        items += element(QStringLiteral("r:description"), favorite.description);
        // Escaped here, and once more by the reply: twice on the wire.
        items += element(QStringLiteral("r:resMD"), favoriteMetaData(favorite));
        items += QStringLiteral("</item>");
    }
    return didlLite(items);
}

const Favorite* favoriteWithUri(const std::vector<Favorite>& favorites, const QString& uri) {
    const auto it = std::find_if(favorites.begin(), favorites.end(), [&](const Favorite& favorite) {
        return !favorite.uri.isEmpty() && favorite.uri == uri;
    });
    return it == favorites.end() ? nullptr : &*it;
}

QString didlText(const QString& didl, QLatin1String localName) {
    QXmlStreamReader reader(didl);
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == localName) {
            return reader.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    return {};
}

bool isContainerUri(const QString& uri) {
    return uri.startsWith(QLatin1String("x-rincon-cpcontainer:"));
}

} // namespace tessary::sim
