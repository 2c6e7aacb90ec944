/*
 * Builds the favorites a simulated speaker lists and the metadata each favorite carries, in the
 * style a real player uses for each kind. A Style row per kind supplies the DIDL element, id
 * prefix, parent, class, descriptor, type and protocolInfo; objectId, favoriteMetaData and
 * favoritesDocument combine a Favorite with its row into DIDL-Lite text. The default functions
 * make numbered sample URIs, descriptions and container tracks, and the last helpers find a
 * favorite by URI and read element text out of DIDL.
 */
#include "tools/sim/Favorites.h"

#include "tools/sim/Media.h"
#include "tools/sim/Soap.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>

using namespace Qt::Literals::StringLiterals;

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
    // The kind must be one of the five in kStyles; the search result is dereferenced without a
    // check.
    return *std::find_if(kStyles.begin(), kStyles.end(),
                         [kind](const Style& style) { return style.kind == kind; });
}

// The service's own id of what the URI plays: between the scheme and the query.
QString objectId(const Favorite& favorite) {
    const auto& style = styleOf(favorite.kind);
    if (favorite.uri.isEmpty()) {
        // With no URI the id comes from the percent-encoded title: a shortcut titled "My Mix" gets
        // "10fe206cshortcut%3aMy%20Mix".
        return style.objectPrefix + QString::fromLatin1(QUrl::toPercentEncoding(favorite.title));
    }
    // Takes what lies between the first ':' and the first '?': a station URI "x:s24003?sid=1"
    // gives "F00092020s24003". A URI with no ':' is used whole, since indexOf's -1 plus one is 0.
    auto body = favorite.uri.mid(favorite.uri.indexOf(QLatin1Char(':')) + 1);
    body.truncate(body.indexOf(QLatin1Char('?')) < 0 ? body.size() : body.indexOf(QLatin1Char('?')));
    return style.objectPrefix + body;
}

QString hexNumber(int number, int width) {
    // Zero-padded lowercase hexadecimal: hexNumber(10, 6) is "00000a".
    return u"%1"_s.arg(number, width, 16, QLatin1Char('0'));
}

} // namespace

QString defaultFavoriteUri(FavoriteKind kind, int number) {
    switch (kind) {
    case FavoriteKind::station:
        // Station number 3 becomes "s24003"; the other kinds put the number in their last hex
        // digits.
        return u"x-sonosapi-stream:s%1?sid=254&flags=32"_s.arg(24000 + number);
    case FavoriteKind::playlist:
        return u"x-rincon-cpcontainer:1006206cspotify%3aplaylist%3a37i9dQZF1DX%1?sid=9&flags=8300&sn=1"_s.arg(
            hexNumber(number, 6));
    case FavoriteKind::album:
        return u"x-rincon-cpcontainer:1004206cspotify%3aalbum%3a1weenld61qoidwY%1?sid=9&flags=8300&sn=1"_s
            .arg(hexNumber(number, 6));
    case FavoriteKind::track:
        return u"x-sonos-spotify:spotify%3atrack%3a4u7EnebtmKWzUH433cf5%1?sid=9&flags=8224&sn=1"_s.arg(
            hexNumber(number, 4));
    case FavoriteKind::shortcut:
        // Shortcuts get no URI, which makes objectId fall back to the title and keeps them out of
        // favoriteWithUri.
        return {};
    }
    return {};
}

QString defaultFavoriteDescription(FavoriteKind kind) {
    switch (kind) {
    case FavoriteKind::station:
        return u"TuneIn Station"_s;
    case FavoriteKind::playlist:
        return u"Spotify Playlist"_s;
    case FavoriteKind::album:
        return u"Spotify Album"_s;
    case FavoriteKind::track:
        return u"Spotify Track"_s;
    case FavoriteKind::shortcut:
        return u"Spotify"_s;
    }
    return {};
}

std::vector<Track> defaultContainerTracks(const Favorite& favorite) {
    std::vector<Track> tracks;
    // Always four tracks, titled "T (1)" to "T (4)" for a favorite titled T; only an album's
    // tracks name it as their album.
    for (int i = 1; i <= 4; ++i) {
        // Each URI takes the first 16 hex characters of the percent-encoded title plus the index
        // as four hex digits; the last value is 180 + 23 × i, giving 203, 226, 249 and 272.
        tracks.push_back({u"%1 (%2)"_s.arg(favorite.title).arg(i), favorite.artist,
                          favorite.kind == FavoriteKind::album ? favorite.title : QString(),
                          u"x-sonos-spotify:spotify%3atrack%3a%1%2?sid=9&flags=8224&sn=1"_s.arg(
                              QString::fromLatin1(QUrl::toPercentEncoding(favorite.title).toHex()).left(16),
                              hexNumber(i, 4)),
                          180 + 23 * i});
    }
    return tracks;
}

QString favoriteMetaData(const Favorite& favorite) {
    const auto& style = styleOf(favorite.kind);
    QString content = u"<%1 id=\"%2\" parentID=\"%3\" restricted=\"true\">"_s.arg(
        style.element, xmlEscaped(objectId(favorite)), style.parentId);
    content += element(u"dc:title"_s, favorite.title);
    content += element(u"upnp:class"_s, style.upnpClass);
    // dc:creator appears only for a non-empty artist.
    if (!favorite.artist.isEmpty()) {
        content += element(u"dc:creator"_s, favorite.artist);
    }
    content += u"<desc id=\"cdudn\" nameSpace=\"urn:schemas-rinconnetworks-com:metadata-1-0/\">%1"
               "</desc>"_s.arg(xmlEscaped(style.descriptor));
    content += u"</%1>"_s.arg(style.element);
    return didlLite(content);
}

QString favoritesDocument(const std::vector<Favorite>& favorites, std::size_t start, std::size_t count) {
    QString items;
    // Clamps the page: with five favorites, start 3 and count 10 gives items 3 and 4; a start past
    // the end gives an empty DIDL-Lite document.
    const auto first = std::min(start, favorites.size());
    const auto end = first + std::min(count, favorites.size() - first);
    for (std::size_t i = first; i < end; ++i) {
        const auto& favorite = favorites[i];
        const auto& style = styleOf(favorite.kind);
        items += u"<item id=\"%1\" parentID=\"%2\" restricted=\"false\">"_s.arg(xmlEscaped(favorite.id),
                                                                                kFavoritesContainer);
        items += element(u"dc:title"_s, favorite.title);
        items += element(u"upnp:class"_s, u"object.itemobject.item.sonos-favorite"_s);
        // r:ordinal is the position in the whole list, not within the page.
        items += element(u"r:ordinal"_s, QString::number(i));
        // res is written even for an empty URI, with the kind's protocolInfo.
        items += u"<res protocolInfo=\"%1\">%2</res>"_s.arg(style.protocolInfo, xmlEscaped(favorite.uri));
        if (!favorite.uri.isEmpty()) {
            // The art URI is the percent-encoded favorite URI on a relative /getaa path.
            items += element(u"upnp:albumArtURI"_s,
                             u"/getaa?s=1&u="_s + QString::fromLatin1(QUrl::toPercentEncoding(favorite.uri)));
        }
        items += element(u"r:type"_s, style.type);
        items += element(u"r:description"_s, favorite.description);
        // Escaped here, and once more by the reply: twice on the wire.
        items += element(u"r:resMD"_s, favoriteMetaData(favorite));
        items += u"</item>"_s;
    }
    return didlLite(items);
}

const Favorite* favoriteWithUri(const std::vector<Favorite>& favorites, const QString& uri) {
    const auto it = std::find_if(favorites.begin(), favorites.end(), [&](const Favorite& favorite) {
        // An empty URI never matches; with duplicate URIs the first favorite wins.
        return !favorite.uri.isEmpty() && favorite.uri == uri;
    });
    return it == favorites.end() ? nullptr : &*it;
}

QString didlText(const QString& didl, QLatin1String localName) {
    // A parse error ends the search and gives an empty string.
    QXmlStreamReader reader(didl);
    while (!reader.atEnd() && !reader.hasError()) {
        // name() is the local name, so "title" finds dc:title; the first such element anywhere
        // wins, and the text of its child elements is included.
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == localName) {
            return reader.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    return {};
}

bool isContainerUri(const QString& uri) {
    // A case-sensitive prefix test only.
    return uri.startsWith(QLatin1String("x-rincon-cpcontainer:"));
}

} // namespace tessary::sim
