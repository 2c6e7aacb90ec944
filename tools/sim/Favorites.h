// The household's Sonos favorites as a player lists them (ContentDirectory Browse of "FV:2"): the URI and
// metadata each kind of favorite has on real players, the DIDL-Lite document of a page of them, and the
// lookups the transport actions need (the favorite behind a URI, the tracks of a container, the fields of a
// DIDL-Lite document a client sends along).
//
// Threading: pure functions over values; called on the simulator thread under the state lock, or while a
// household file is read.
#pragma once

#include "tools/sim/Household.h"

#include <QLatin1String>

namespace tessary::sim {

inline constexpr QLatin1String kFavoritesContainer("FV:2");

// The URI a favorite of that kind has when its household file names none; `number` makes it unique.
QString defaultFavoriteUri(FavoriteKind kind, int number);
// r:description of a favorite of that kind when its household file gives none: "TuneIn Station" ...
QString defaultFavoriteDescription(FavoriteKind kind);
// The tracks a container favorite enqueues when its household file lists none.
std::vector<Track> defaultContainerTracks(const Favorite& favorite);

// r:resMD: the DIDL-Lite document that describes what the favorite plays (class and service descriptor).
QString favoriteMetaData(const Favorite& favorite);
// The Result of a Browse: items [start, start + count) of the favorites in one DIDL-Lite document.
QString favoritesDocument(const std::vector<Favorite>& favorites, std::size_t start, std::size_t count);

const Favorite* favoriteWithUri(const std::vector<Favorite>& favorites, const QString& uri);

// Text of the first element with that local name in a DIDL-Lite document; empty when there is none or the
// text is no XML.
QString didlText(const QString& didl, QLatin1String localName);

// Containers are loaded into the queue; they cannot be a source of their own.
bool isContainerUri(const QString& uri);

} // namespace tessary::sim
