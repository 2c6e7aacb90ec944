// Documents generated in the shape speakers send them, sized as a benchmark needs: the zone-group state of a
// household and a favorites list. Shared by the benchmark programs; plain functions on the calling thread.
#pragma once

#include <QString>

namespace tessary {

struct Household {
    QString document;
    qsizetype visibleRooms = 0;
};

// `players` speakers in rooms of the usual kinds (home theatre with three satellites, stereo pairs, single
// speakers) plus a Boost, the rooms grouped by one, two and three.
Household zoneGroupState(int players);

// A favorites Browse Result of `count` items cycling through stations, playlists, albums, shortcuts and
// tracks, each with escaped metadata as speakers send it.
QString favoritesResult(int count);

// One player's element named `element` with the attributes current firmware writes, followed by `extra`
// (which closes the start tag).
QString playerElement(const QString& element, int player, const QString& room, const QString& extra);

} // namespace tessary
