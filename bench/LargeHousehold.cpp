/*
 * Builds a fixed household for the benchmarks: eight zone groups of three speakers are turned into
 * menu targets by buildTargets with an English locale, one target is made active and playing, and
 * seventy favorites and a shuffled queue are added.
 */
#include "bench/LargeHousehold.h"

#include <QLocale>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

MenuSnapshot largeHouseholdMenu() {
    Topology topology;
    for (int g = 0; g < 8; ++g) {
        ZoneGroup group;
        for (int m = 0; m < 3; ++m) {
            const int n = g * 3 + m;
            // Speaker n gets a uuid padded to twelve decimal digits, a room name and an address
            // offset by two: n = 5 gives RINCON_000000000005, Room 5, 10.0.1.7.
            group.members.append({u"RINCON_%1"_s.arg(n, 12, 10, QLatin1Char('0')), u"Room %1"_s.arg(n),
                                  u"10.0.1.%1"_s.arg(n + 2)});
        }
        // The first of each three speakers coordinates its group.
        group.coordinator = group.members.front();
        group.coordinatorUUID = group.coordinator.uuid;
        topology.groups.append(group);
    }
    MenuSnapshot snapshot;
    snapshot.transport = TransportState::playing;
    snapshot.targets = buildTargets({}, topology, QLocale(QLocale::English));
    // Indexing needs at least six targets; which one is sixth follows buildTargets' order.
    snapshot.activeTargetID = snapshot.targets[5].id;
    for (int f = 0; f < 70; ++f) {
        // Favorites 0, 3, 6 and so on carry sid 204 and the rest 254; only even ones get a detail
        // text.
        snapshot.favorites.append(
            Favorite(u"FV:2/%1"_s.arg(f), u"Favorite number %1"_s.arg(f),
                     u"x-sonos-http:item%1.mp4?sid=%2&flags=8232"_s.arg(f).arg(f % 3 == 0 ? 204 : 254),
                     QString(), f % 2 == 0 ? u"TuneIn station"_s : QString()));
    }
    snapshot.volume = 50;
    snapshot.playback =
        PlaybackCapabilities::from(QSet<QString>{u"Play"_s, u"Pause"_s, u"Next"_s, u"Previous"_s},
                                   PlayMode::shuffle, u"x-rincon-queue:RINCON_000000000000#0"_s);
    return snapshot;
}

} // namespace tessary
