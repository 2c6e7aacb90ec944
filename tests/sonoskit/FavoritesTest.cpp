/*
 * Checks how a browse of the favorites container is read into Favorite values, and how each
 * favorite's kind and service number are derived. DIDL::favorites parses the whole DIDL-Lite text
 * and keeps only top-level items and their direct children. It fails as a whole on any fault, or
 * when the text is longer than kMaxFavoritesSize. favoriteKind and favoriteServiceID derive their
 * values from metadata and URI, and a Favorite built from its five strings carries the same kind
 * and service. describe renders lists and results as text, so a failed comparison shows every
 * field.
 */
#include "SonosKit/Favorites.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// Prints one brace line per favorite, with every field joined by " | ", including the derived kind
// and "-" where there is no service number.
std::string describe(const QList<Favorite>& favorites) {
    QStringList lines;
    for (const Favorite& f : favorites) {
        lines.append(u"{"_s +
                     QStringList{f.id, f.title, f.uri, f.metadata, f.detail, caseName(f.kind),
                                 f.serviceID ? QString::number(*f.serviceID) : u"-"_s}
                         .join(u" | ") +
                     u'}');
    }
    return lines.join(u'\n').toStdString();
}

// A failed result prints its error description instead.
std::string describe(const Result<QList<Favorite>, SonosError>& result) {
    return result ? describe(result.value()) : result.error().description().toStdString();
}

// Builds an expected favorite from the five parsed strings. Kind and service come from the
// constructor, as the kind table confirms for each of its rows.
Favorite favorite(const QString& id, const QString& title, const QString& uri, const QString& metadata,
                  const QString& detail) {
    return Favorite(id, title, uri, metadata, detail);
}

// r:resMD texts as they read once the Browse Result has been unescaped: still escaped XML themselves.
const QString kDidlOpen =
    uR"(<DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/" xmlns:r="urn:schemas-rinconnetworks-com:metadata-1-0/" xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/">)"_s;
// Each metadata constant is what a favorite's metadata must equal after parsing; browseResult
// embeds them escaped once more. The station's account SA_RINCON65031_ also names service 254,
// since 254 * 256 + 7 = 65031.
const QString kStationMetadata =
    kDidlOpen +
    uR"(<item id="F00092020s13606" parentID="L" restricted="true"><dc:title>Radio Paradise</dc:title><upnp:class>object.item.audioItem.audioBroadcast</upnp:class><desc id="cdudn" nameSpace="urn:schemas-rinconnetworks-com:metadata-1-0/">SA_RINCON65031_</desc></item></DIDL-Lite>)"_s;
const QString kPlaylistMetadata =
    kDidlOpen +
    uR"(<item id="1006206cspotify%3aplaylist%3a37i9dQZEVXcQ9COmYvdajy" parentID="10fe2064playlists" restricted="true"><dc:title>Discover Weekly</dc:title><upnp:class>object.container.playlistContainer</upnp:class><desc id="cdudn" nameSpace="urn:schemas-rinconnetworks-com:metadata-1-0/">SA_RINCON3079_X_#Svc3079-0-Token</desc></item></DIDL-Lite>)"_s;
// The title's own &amp; must survive. Escaping turns it into &amp;amp;, and the single decode
// during parsing brings it back to &amp;. Its account SA_RINCON2311 gives 9, since 9 * 256 + 7 =
// 2311, and this is the shortcut's only source of a service because its res is empty.
const QString kShortcutMetadata =
    kDidlOpen +
    uR"(<item id="1004206calbum%3a1440857781" parentID="1004206c" restricted="true"><dc:title>Rock &amp; Roll Classics</dc:title><upnp:class>object.container.album.musicAlbum</upnp:class><desc id="cdudn" nameSpace="urn:schemas-rinconnetworks-com:metadata-1-0/">SA_RINCON2311_X_#Svc2311-0-Token</desc></item></DIDL-Lite>)"_s;
// The library album's desc is not an SA_RINCON account and its URI has no sid, so it gets no
// service number.
const QString kLibraryAlbumMetadata =
    kDidlOpen +
    uR"(<item id="A:ALBUMARTIST/Nils%20Frahm/All%20Melody" parentID="A:ALBUMARTIST/Nils%20Frahm" restricted="true"><dc:title>All Melody</dc:title><upnp:class>object.container.album.musicAlbum</upnp:class><desc id="cdudn" nameSpace="urn:schemas-rinconnetworks-com:metadata-1-0/">RINCON_AssociatedZPUDN</desc></item></DIDL-Lite>)"_s;
const QString kPodcastMetadata =
    kDidlOpen +
    uR"(<item id="podcast%3a4711" parentID="podcasts" restricted="true"><dc:title>Hörspiel</dc:title><upnp:class>object.item.audioItem.musicTrack.#podcast</upnp:class><desc id="cdudn" nameSpace="urn:schemas-rinconnetworks-com:metadata-1-0/">SA_RINCON52231_X_#Svc52231-0-Token</desc></item></DIDL-Lite>)"_s;

// A Browse of FV:2 as its Result reads after the SOAP layer: the favorite items with their sonos-favorite
// class, ordinals and types, a shortcut whose res is empty, a container and a nested item that are not
// favorites, a title in CDATA. {station} and the like stand for the escaped metadata.
QString browseResult() {
    // Every item here carries the same favorite-marker class. Kinds come from r:resMD and res
    // instead, which is why FV:2/50, with no r:resMD, is judged by its URI.
    QString text =
        uR"(<DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/" xmlns:r="urn:schemas-rinconnetworks-com:metadata-1-0/" xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/">
<item id="FV:2/21" parentID="FV:2" restricted="false"><dc:title>Radio Paradise</dc:title><upnp:class>object.itemobject.item.sonos-favorite</upnp:class><r:ordinal>0</r:ordinal><res protocolInfo="x-sonosapi-stream:*:*:*">x-sonosapi-stream:s13606?sid=254&amp;flags=8224&amp;sn=0</res><upnp:albumArtURI>https://cdn-profiles.tunein.com/s13606/images/logoq.png?t=1</upnp:albumArtURI><r:type>instantPlay</r:type><r:description>TuneIn Station</r:description><r:resMD>{station}</r:resMD></item>
<item id="FV:2/34" parentID="FV:2" restricted="false"><dc:title>Discover Weekly</dc:title><upnp:class>object.itemobject.item.sonos-favorite</upnp:class><r:ordinal>1</r:ordinal><res protocolInfo="x-rincon-cpcontainer:*:*:*">x-rincon-cpcontainer:1006206cspotify%3aplaylist%3a37i9dQZEVXcQ9COmYvdajy?sid=12&amp;flags=8300&amp;sn=3</res><upnp:albumArtURI>https://i.scdn.co/image/ab67616d0000b273</upnp:albumArtURI><r:type>instantPlay</r:type><r:description>Spotify</r:description><r:resMD>{playlist}</r:resMD></item>
<container id="FV:2/90" parentID="FV:2" restricted="false"><dc:title>Not a favorite</dc:title><upnp:class>object.container</upnp:class></container>
<item id="FV:2/40" parentID="FV:2" restricted="false"><dc:title>Rock &amp; Roll Classics</dc:title><upnp:class>object.itemobject.item.sonos-favorite</upnp:class><r:ordinal>2</r:ordinal><res protocolInfo="x-rincon-cpcontainer:*:*:*"></res><r:type>shortcut</r:type><r:description>Sonos Radio</r:description><r:resMD>{shortcut}</r:resMD></item>
<item id="FV:2/45" parentID="FV:2" restricted="false"><dc:title>All Melody</dc:title><upnp:class>object.itemobject.item.sonos-favorite</upnp:class><r:ordinal>3</r:ordinal><res protocolInfo="file:*:audio/mpegurl:*">x-rincon-playlist:RINCON_48A6B8F2C01A01400#A:ALBUMARTIST/Nils%20Frahm/All%20Melody</res><r:type>instantPlay</r:type><r:resMD>{library}</r:resMD></item>
<item id="FV:2/50" parentID="FV:2" restricted="false"><dc:title><![CDATA[Says (Live) <Über> & more]]></dc:title><upnp:class>object.itemobject.item.sonos-favorite</upnp:class><r:ordinal>4</r:ordinal><res protocolInfo="x-file-cifs:*:audio/flac:*">x-file-cifs://nas/Music/Nils%20Frahm/Spaces/03%20Says.flac</res><r:type>instantPlay</r:type><r:description></r:description></item>
<item id="FV:2/52" parentID="FV:2" restricted="false"><dc:title>Hörspiel</dc:title><upnp:class>object.itemobject.item.sonos-favorite</upnp:class><r:ordinal>5</r:ordinal><res protocolInfo="sonos.com-http:*:audio/mpeg:*">x-sonosapi-hls-static:podcast%3a4711?sid=204&amp;flags=8232&amp;sn=5</res><r:type>instantPlay</r:type><r:description>Apple Podcasts</r:description><r:resMD>{podcast}</r:resMD><item id="FV:2/52/1" parentID="FV:2/52"><dc:title>Episode 12</dc:title><res>x-sonosapi-hls-static:episode%3a12</res></item></item>
</DIDL-Lite>)"_s;
    // toHtmlEscaped turns each constant's markup into entities, so it sits in r:resMD as text, and
    // the parser's single decode yields it back exactly.
    text.replace(u"{station}"_s, kStationMetadata.toHtmlEscaped());
    text.replace(u"{playlist}"_s, kPlaylistMetadata.toHtmlEscaped());
    text.replace(u"{shortcut}"_s, kShortcutMetadata.toHtmlEscaped());
    text.replace(u"{library}"_s, kLibraryAlbumMetadata.toHtmlEscaped());
    text.replace(u"{podcast}"_s, kPodcastMetadata.toHtmlEscaped());
    return text;
}

TEST(Favorites, ReadsARealBrowseResult) {
    const auto result = DIDL::favorites(browseResult());
    ASSERT_TRUE(result) << describe(result);
    // The container FV:2/90 and the nested FV:2/52/1 add nothing, and the nested item's res does
    // not replace its parent's. The empty res gives an empty URI. The CDATA title comes out
    // literally, with its <, > and &. FV:2/50 has no r:resMD, so its metadata and detail are
    // empty.
    const QList<Favorite> expected = {
        favorite(u"FV:2/21"_s, u"Radio Paradise"_s, u"x-sonosapi-stream:s13606?sid=254&flags=8224&sn=0"_s,
                 kStationMetadata, u"TuneIn Station"_s),
        favorite(
            u"FV:2/34"_s, u"Discover Weekly"_s,
            u"x-rincon-cpcontainer:1006206cspotify%3aplaylist%3a37i9dQZEVXcQ9COmYvdajy?sid=12&flags=8300&sn=3"_s,
            kPlaylistMetadata, u"Spotify"_s),
        favorite(u"FV:2/40"_s, u"Rock & Roll Classics"_s, u""_s, kShortcutMetadata, u"Sonos Radio"_s),
        favorite(u"FV:2/45"_s, u"All Melody"_s,
                 u"x-rincon-playlist:RINCON_48A6B8F2C01A01400#A:ALBUMARTIST/Nils%20Frahm/All%20Melody"_s,
                 kLibraryAlbumMetadata, u""_s),
        favorite(u"FV:2/50"_s, u"Says (Live) <\u00dcber> & more"_s,
                 u"x-file-cifs://nas/Music/Nils%20Frahm/Spaces/03%20Says.flac"_s, u""_s, u""_s),
        favorite(u"FV:2/52"_s, u"H\u00f6rspiel"_s,
                 u"x-sonosapi-hls-static:podcast%3a4711?sid=204&flags=8232&sn=5"_s, kPodcastMetadata,
                 u"Apple Podcasts"_s),
    };
    EXPECT_EQ(result.value(), expected) << describe(result);

    // The station, the playlist and the podcast take 254, 12 and 204 from sid in their URIs. The
    // shortcut, whose URI is empty, takes 9 from its account, and the library album gets nothing.
    // The podcast's class names both a music track and #podcast, and podcast wins. FV:2/50 has no
    // class at all, so its file URI makes it a track.
    const std::pair<FavoriteKind, std::optional<qint64>> derived[] = {
        {FavoriteKind::station, 254}, {FavoriteKind::playlist, 12},        {FavoriteKind::album, 9},
        {FavoriteKind::album, {}},    {FavoriteKind::track, std::nullopt}, {FavoriteKind::podcast, 204},
    };
    // std::ssize gives a signed count to match QList's qsizetype size.
    ASSERT_EQ(result.value().size(), std::ssize(derived));
    for (qsizetype i = 0; i < result.value().size(); ++i) {
        EXPECT_EQ(result.value()[i].kind, derived[i].first) << i;
        EXPECT_EQ(result.value()[i].serviceID, derived[i].second) << i;
    }
}

TEST(Favorites, CollectsOnlyTheDirectChildrenOfTopLevelItems) {
    struct Row {
        const char* name;
        QString body; // inside <DIDL-Lite>
        QList<Favorite> expected;
    };
    // In the id row only a lowercase id attribute is read, so ID="x" leaves the id empty. In the
    // text row, "stray" and "more" sit directly in the item and are dropped. The title keeps its
    // spaces and the CDATA's &amp; literally, and it decodes &amp; and &#xFC;.
    const Row rows[] = {
        {"any namespace prefix, or none, works: only the local name counts",
         uR"(<item id="1"><a:title>T</a:title><x:res>U</x:res><foo:resMD>M</foo:resMD><description>D</description></item>)"_s,
         {favorite(u"1"_s, u"T"_s, u"U"_s, u"M"_s, u"D"_s)}},
        {"a title nested in another child is no title, but part of that child's text",
         uR"(<item id="1"><r:description>Live <dc:title>at</dc:title> Home</r:description><dc:title>Outer</dc:title></item>)"_s,
         {favorite(u"1"_s, u"Outer"_s, u""_s, u""_s, u"Live at Home"_s)}},
        {"the last of repeated children wins",
         uR"(<item id="1"><dc:title>First</dc:title><res>a</res><dc:title>Second</dc:title><res></res></item>)"_s,
         {favorite(u"1"_s, u"Second"_s, u""_s, u""_s, u""_s)}},
        {"an item without id or children is still listed",
         uR"(<item/><item ID="x" parentID="FV:2"><upnp:class>object.itemobject.item.sonos-favorite</upnp:class></item>)"_s,
         {favorite(u""_s, u""_s, u""_s, u""_s, u""_s), favorite(u""_s, u""_s, u""_s, u""_s, u""_s)}},
        {"a nested item adds no favorite and its children are not the outer item's",
         uR"(<item id="1"><item id="2"><dc:title>Inner</dc:title><res>inner</res><item id="3"/></item><res>outer</res></item><item id="4"/>)"_s,
         {favorite(u"1"_s, u""_s, u"outer"_s, u""_s, u""_s), favorite(u"4"_s, u""_s, u""_s, u""_s, u""_s)}},
        {"elements outside items add nothing; an item inside a container is a top-level item",
         uR"(<dc:title>Root</dc:title><res>r</res><container id="c"><dc:title>C</dc:title><item id="i"><dc:title>T</dc:title></item></container>)"_s,
         {favorite(u"i"_s, u"T"_s, u""_s, u""_s, u""_s)}},
        {"text, CDATA and entities join as written; text directly in the item is ignored",
         uR"(<item id="1">stray<dc:title>  Rock <![CDATA[&amp; <Roll>]]> &amp; &#xFC;  </dc:title>more</item>)"_s,
         {favorite(u"1"_s, u"  Rock &amp; <Roll> & \u00fc  "_s, u""_s, u""_s, u""_s)}},
        {"metadata arrives decoded once, its own escapes kept",
         uR"(<item id="1"><r:resMD>&lt;DIDL-Lite&gt;&lt;dc:title&gt;A &amp;amp; B&lt;/dc:title&gt;&lt;/DIDL-Lite&gt;</r:resMD></item>)"_s,
         {favorite(u"1"_s, u""_s, u""_s, u"<DIDL-Lite><dc:title>A &amp; B</dc:title></DIDL-Lite>"_s, u""_s)}},
        {"names are case-sensitive",
         uR"(<Item id="0"><dc:title>x</dc:title></Item><item id="1"><dc:Title>x</dc:Title><RES>y</RES><resmd>z</resmd></item>)"_s,
         {favorite(u"1"_s, u""_s, u""_s, u""_s, u""_s)}},
        {"items keep document order",
         uR"(<item id="b"/><item id="a"/><item id="c"/>)"_s,
         {favorite(u"b"_s, u""_s, u""_s, u""_s, u""_s), favorite(u"a"_s, u""_s, u""_s, u""_s, u""_s),
          favorite(u"c"_s, u""_s, u""_s, u""_s, u""_s)}},
        {"a document without items is an empty list", u""_s, {}},
    };
    for (const Row& row : rows) {
        // SCOPED_TRACE attaches the row's name to every failure inside the iteration.
        SCOPED_TRACE(row.name);
        // The root declares only the dc prefix; the rows' other prefixes stay undeclared and are
        // still expected to parse.
        const auto result =
            DIDL::favorites(u"<DIDL-Lite xmlns:dc=\"urn:dc\">"_s + row.body + u"</DIDL-Lite>"_s);
        ASSERT_TRUE(result) << describe(result);
        EXPECT_EQ(result.value(), row.expected) << describe(result);
    }
}

TEST(Favorites, KindAndServiceFollowFromMetadataAndURI) {
    // Kind and service are expected separately, so a row can carry a service number while its kind
    // is other.
    struct Row {
        QString metadata;
        QString uri;
        FavoriteKind kind;
        std::optional<qint64> serviceID;
    };
    using enum FavoriteKind;
    // Scheme matching is case-sensitive: X-SONOSAPI-STREAM gives other. cpcontainer keeps other as
    // its kind but still yields service 12. For sid, 12abc takes its leading 12.
    // 9223372036854775807 fits as the largest qint64; one more overflows, and the account's 204 is
    // used instead. An overflowing first sid ends the search, so sid=5 is never read. A sid from
    // the URI beats the account.
    const Row rows[] = {
        // The first class decides, by these rules in order; the URI is then not consulted.
        {u"<upnp:class>object.item.audioItem.audioBroadcast</upnp:class>"_s, u""_s, station, {}},
        {u"<upnp:class>object.item.audioItem.audioBroadcast.#station</upnp:class>"_s, u""_s, station, {}},
        {u"<upnp:class>object.container.playlistContainer.#PlaylistView</upnp:class>"_s, u""_s, playlist, {}},
        {u"<upnp:class>object.container.album.musicAlbum</upnp:class>"_s, u""_s, album, {}},
        {u"<upnp:class>object.container.person.musicArtist</upnp:class>"_s, u""_s, artist, {}},
        {u"<upnp:class>object.item.audioItem.musicTrack</upnp:class>"_s, u""_s, track, {}},
        {u"<upnp:class>object.container.podcast</upnp:class>"_s, u""_s, podcast, {}},
        {u"<upnp:class>object.container.playlistContainer.#PodCast</upnp:class>"_s, u""_s, podcast, {}},
        {u"<upnp:class>object.item.audioItem.audioBook</upnp:class>"_s, u""_s, audiobook, {}},
        {u"<upnp:class>object.container.AUDIOBOOK.podcast</upnp:class>"_s, u""_s, podcast, {}},
        // Beyond ASCII the class is lowercased in full: the Kelvin sign lowers to "k".
        {u"<upnp:class>object.item.PODCAST.\u00E9pisode</upnp:class>"_s, u""_s, podcast, {}},
        {u"<upnp:class>object.item.audioBoo\u212A</upnp:class>"_s, u""_s, audiobook, {}},
        {u"<upnp:class>object.item.p\u00F6dcast</upnp:class>"_s, u""_s, other, {}},
        {u"<upnp:class>object.itemobject.item.sonos-favorite</upnp:class>"_s,
         u"x-sonosapi-stream:s1"_s,
         other,
         {}},
        {u"<upnp:class>Object.container.album</upnp:class>"_s, u"x-file-cifs://nas/a.flac"_s, other, {}},
        {u"<upnp:class> object.container.album</upnp:class>"_s, u""_s, other, {}},
        {u"<upnp:class></upnp:class>"_s, u"x-sonosapi-radio:r"_s, other, {}},
        {u"<upnp:class>object.container.playlistContainer</upnp:class><upnp:class>object.container.album</upnp:class>"_s,
         u""_s,
         playlist,
         {}},
        // A class element with markup inside, or with attributes, is no match; a later one may be.
        {u"<upnp:class><b/></upnp:class><upnp:class>object.container.album</upnp:class>"_s, u""_s, album, {}},
        {u"<upnp:class id=\"1\">object.container.album</upnp:class>"_s,
         u"x-file-cifs://nas/a.flac"_s,
         track,
         {}},
        {u"<upnp:class>object.container.album"_s, u"x-sonosapi-radio:r"_s, station, {}},
        {u"<u:class>object.container.album</u:class>"_s, u"hls-radio://r"_s, station, {}},
        // Without a class, the URI's scheme decides.
        {u""_s, u"x-sonosapi-stream:s13606?sid=254&flags=8224&sn=0"_s, station, 254},
        {u""_s, u"x-sonosapi-radio:ST%3a1?sid=236&flags=8300&sn=1"_s, station, 236},
        {u""_s, u"x-sonosapi-hls:live%3a1"_s, station, {}},
        {u""_s, u"x-rincon-mp3radio://radio.example:8000/stream"_s, station, {}},
        {u""_s, u"aac://http://radio.example/aac"_s, station, {}},
        {u""_s, u"hls-radio://radio.example/live.m3u8"_s, station, {}},
        {u""_s, u"x-sonosapi-stream"_s, station, {}},
        {u""_s, u"x-file-cifs://nas/Music/a.flac"_s, track, {}},
        {u""_s, u"x-rincon-cpcontainer:1006206cspotify%3aplaylist%3a1?sid=12"_s, other, 12},
        {u""_s, u"x-sonosapi-hls-static:podcast%3a1"_s, other, {}},
        {u""_s, u"X-SONOSAPI-STREAM:s1"_s, other, {}},
        {u""_s, u"http://radio.example/stream.mp3"_s, other, {}},
        {u""_s, u""_s, other, {}},
        // The first "sid" after ? or & decides when its digits fit; otherwise the metadata's account does.
        {u""_s, u"x-sonosapi-stream:s1?flags=1&sid=204&sn=2"_s, station, 204},
        {u""_s, u"x-sonosapi-stream:s1?sid=12abc"_s, station, 12},
        {u""_s, u"x-sonosapi-stream:s1?sid=1&sid=2"_s, station, 1},
        {u""_s, u"x-sonosapi-stream:s1?sid=9223372036854775807"_s, station, 9223372036854775807},
        {u"SA_RINCON52231_"_s, u"x-sonosapi-stream:s1?sid=9223372036854775808"_s, station, 204},
        {u""_s, u"x-sonosapi-stream:s1?sid=99999999999999999999&sid=5"_s, station, {}},
        {u"SA_RINCON52231_"_s, u"x-sonosapi-stream:s1;sid=999"_s, station, 204},
        {u"SA_RINCON52231_"_s, u"x-sonosapi-stream:s1?sid=12"_s, station, 12},
        {u""_s, u"x-sonosapi-stream:s1;sid=999"_s, station, {}},
        {u""_s, u"x-sonosapi-stream:s1?xsid=5&sid=&SID=6&sid=x"_s, station, {}},
        {u""_s, u"sid=7"_s, other, {}},
        // The account "SA_RINCON<n>_" encodes the service as n = id * 256 + 7.
        {u"<desc>SA_RINCON52231_</desc>"_s, u""_s, other, 204},
        {u"<desc>SA_RINCON65031_</desc>"_s, u""_s, other, 254},
        {u"<desc>SA_RINCON2311_X_#Svc2311-0-Token</desc>"_s, u""_s, other, 9},
        {u"<desc>SA_RINCON263_</desc>"_s, u""_s, other, 1},
        {u"<desc>SA_RINCON7_</desc>"_s, u""_s, other, {}},
        {u"<desc>SA_RINCON8_</desc>"_s, u""_s, other, {}},
        {u"<desc>SA_RINCON300_</desc>"_s, u""_s, other, {}},
        {u"<desc>SA_RINCON52231</desc>"_s, u""_s, other, {}},
        {u"<desc>sa_rincon52231_</desc>"_s, u""_s, other, {}},
        {u"<desc>SA_RINCON_52231_</desc>"_s, u""_s, other, {}},
        {u"<desc>SA_RINCON99999999999999999999_ SA_RINCON3079_</desc>"_s, u""_s, other, {}},
        {u"SA_RINCON12X_ SA_RINCON3079_ SA_RINCON52231_"_s, u""_s, other, 12},
    };
    // Each row is checked through both free functions and through a constructed Favorite; the two
    // functions take metadata and URI in opposite orders.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.metadata.toStdString() + " / " + row.uri.toStdString());
        EXPECT_EQ(caseName(favoriteKind(row.metadata, row.uri)), caseName(row.kind));
        // Tracing n = id * 256 + 7: 52231 - 7 = 52224 = 204 * 256, 65031 gives 254 and 263 gives
        // 1. SA_RINCON7_ gives id 0 and is refused. For 8 and 300, n - 7 leaves 1 and 293, which
        // are not multiples of 256. An overflowing first account stops the search, yet a malformed
        // 12X_ is skipped, and the next account, 3079 = 12 * 256 + 7, decides.
        EXPECT_EQ(favoriteServiceID(row.uri, row.metadata), row.serviceID);
        const Favorite built(u"FV:2/1"_s, u"t"_s, row.uri, row.metadata, u""_s);
        EXPECT_EQ(built.kind, row.kind);
        EXPECT_EQ(built.serviceID, row.serviceID);
    }
}

// caseName gives each kind's name, and kAllFavoriteKinds must list them in this fixed order, with
// other last.
TEST(Favorites, KindsAreListedAndNamedInOrder) {
    QStringList names;
    for (FavoriteKind kind : kAllFavoriteKinds) {
        names.append(caseName(kind));
    }
    EXPECT_EQ(names.join(u' '), u"playlist album artist track station podcast audiobook other"_s);
}

TEST(Favorites, AnyFaultInTheDocumentFailsTheWholeParse) {
    // Every fault below yields this same error, and never a partial list.
    const Result<QList<Favorite>, SonosError> malformed = Failure{SonosError::malformed(u"invalid DIDL"_s)};
    // The faults are an empty string, bare text, an unclosed item, a raw & in text, a second root
    // element and an unquoted attribute value.
    const QString rows[] = {
        u""_s,
        u"FV:2"_s,
        u"<DIDL-Lite><item id=\"1\"><dc:title>a</dc:title></item><item>"_s,
        u"<DIDL-Lite><item id=\"1\"><res>a&b</res></item></DIDL-Lite>"_s,
        u"<DIDL-Lite><item id=\"1\"/></DIDL-Lite><DIDL-Lite/>"_s,
        u"<DIDL-Lite><item id=1/></DIDL-Lite>"_s,
    };
    for (const QString& text : rows) {
        EXPECT_EQ(DIDL::favorites(text), malformed) << text.toStdString();
    }

    // Well-formed, but longer than any household keeps: refused, while a list of the bound itself is read.
    const QString longest = u"<DIDL-Lite>"_s + QString(kMaxFavoritesSize - 23, u' ') + u"</DIDL-Lite>"_s;
    // The tags take 23 characters, 11 for <DIDL-Lite> and 12 for </DIDL-Lite>, so the padding
    // brings the text to exactly kMaxFavoritesSize as QString::size counts it. One more space is
    // refused with its own message rather than invalid DIDL.
    ASSERT_EQ(longest.size(), kMaxFavoritesSize);
    EXPECT_EQ(DIDL::favorites(longest), (Result<QList<Favorite>, SonosError>(QList<Favorite>())));
    EXPECT_EQ(
        DIDL::favorites(longest + u' '),
        (Result<QList<Favorite>, SonosError>(Failure{SonosError::malformed(u"favorites list too long"_s)})));

    // A reply cut short anywhere, mid-character included. The root closes last, so no proper prefix is whole.
    const QByteArray bytes = browseResult().toUtf8();
    // Cut 0 gives the empty string. A cut inside a two-byte character such as ö leaves a partial
    // sequence that fromUtf8 turns into a replacement character, and that text must fail too. The
    // ASSERT stops at the first cut that parses.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        const auto result = DIDL::favorites(QString::fromUtf8(bytes.first(cut)));
        ASSERT_EQ(result, malformed) << "cut at " << cut << ": " << describe(result);
    }
}

} // namespace
} // namespace tessary
