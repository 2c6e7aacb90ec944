// The household's Sonos favorites: saved stations, playlists, albums, tracks and the like, as a speaker lists
// them in a DIDL-Lite document (the "Result" of a Browse of the favorites container). Each favorite carries
// what is needed to play it (uri and metadata, passed back unchanged) and what the menu shows (title,
// detail, and a kind and music service derived from uri and metadata).
//
// Threads and ownership: plain values, copied freely between threads. A FavoritesParser belongs to one
// DIDL::favorites run on the calling thread and is discarded with it.
#pragma once

#include "SonosKit/SonosError.h"
#include "platform/Result.h"
#include "platform/XMLParser.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tessary {

enum class FavoriteKind { playlist, album, artist, track, station, podcast, audiobook, other };

inline constexpr std::array<FavoriteKind, 8> kAllFavoriteKinds = {
    FavoriteKind::playlist, FavoriteKind::album,   FavoriteKind::artist,    FavoriteKind::track,
    FavoriteKind::station,  FavoriteKind::podcast, FavoriteKind::audiobook, FavoriteKind::other};

// The case's name as written above ("playlist", "other"); image and log names are made from it.
QString caseName(FavoriteKind kind);

// The kind from the first upnp:class in the metadata; only when the metadata has none, from the URI's
// scheme.
FavoriteKind favoriteKind(const QString& metadata, const QString& uri);

// The music service: a "sid" query parameter of the URI, else the account token "SA_RINCON<n>_" in the
// metadata, which encodes the service as n = id * 256 + 7.
std::optional<qint64> favoriteServiceID(const QString& uri, const QString& metadata);

struct Favorite {
    QString id;       // the item's object id; a favorite's identity
    QString title;    // display name
    QString uri;      // what to play
    QString metadata; // DIDL-Lite describing it, sent along unchanged when playing
    QString detail;   // the speaker's description, often empty
    FavoriteKind kind = FavoriteKind::other;
    std::optional<qint64> serviceID;

    // kind and serviceID always follow from the texts; they are never given from outside.
    Favorite(QString id, QString title, QString uri, QString metadata, QString detail);

    bool operator==(const Favorite&) const = default;
};

// The longest favorites list read, in UTF-16 code units. A list of 100 favorites with their metadata is
// about 100 K; four mega leave room for some 4000, forty times that, and still read in tens of milliseconds
// on the main thread, so only a crafted list is refused.
inline constexpr qsizetype kMaxFavoritesSize = 4 * 1024 * 1024;
// The longest Browse reply read for the favorites, in bytes: the list at kMaxFavoritesSize escaped once into
// the reply (at most 6 bytes a code unit) and the envelope. That is more than the transport's 8 MiB, which
// then decides.
inline constexpr qint64 kMaxFavoritesReplySize = 6 * qint64{kMaxFavoritesSize} + 64 * 1024;

namespace DIDL {

// Reads the favorites of a DIDL-Lite document, in document order. Only top-level items count; items nested
// in an item, and containers, add nothing. Fails as a whole with malformed("invalid DIDL") when the text is
// not well-formed, and with malformed("favorites list too long") beyond kMaxFavoritesSize.
Result<QList<Favorite>, SonosError> favorites(const QString& text);

} // namespace DIDL

// The handler of one DIDL::favorites run. Names are compared by their local part, so that any namespace
// prefix (dc:title, r:resMD) works; the texts of an item's direct children title, res, resMD and
// description are collected, including the text of anything nested inside them.
class FavoritesParser final : public XMLHandler {
public:
    void startElement(QStringView name, const XMLAttributes& attributes) override;
    void characters(QStringView text) override;
    void cdata(const QByteArray& raw) override;
    void endElement(QStringView name) override;

    const QList<Favorite>& favorites() const { return favorites_; }

private:
    QList<Favorite> favorites_;
    int itemDepth_ = 0;     // 0 outside items, 1 in a top-level item, more in nested ones
    int relativeDepth_ = 0; // nesting below the top-level item; 0 directly in it
    QString id_;
    QString title_;
    QString uri_;
    QString metadata_;
    QString detail_;
    // The direct child of the item whose text is being collected.
    enum class Field { none, title, res, resMD, description };
    Field field_ = Field::none;
    static Field fieldNamed(QStringView localName);
    QString buffer_;
};

} // namespace tessary
