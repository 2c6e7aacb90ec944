// Time per call of the pure builders the shell calls on every redraw and every menu opening.
#include "core/MenuModel.h"
#include "core/StatusTitle.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

QString repeated(QStringView piece, int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

Settings everythingShown() {
    Settings settings;
    settings.showSpeakerName = true;
    settings.showSource = true;
    settings.showTitle = true;
    settings.showArtist = true;
    settings.showVolume = true;
    return settings;
}

// The usual case: everything fits at the first try.
void BM_StatusTitleShort(benchmark::State& state) {
    const StatusTitleInput input{TransportState::playing,
                                 u"Kitchen"_s,
                                 35,
                                 everythingShown(),
                                 false,
                                 std::nullopt,
                                 {u"Spotify"_s, u"Song"_s, u"Singer"_s}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(statusTitle(input));
    }
}
BENCHMARK(BM_StatusTitleShort);

// The worst case: long texts at every level, so all three compositions and the final cut run; the label
// mixes combining marks and joined emoji so that grapheme segmentation has work to do.
void BM_StatusTitleLongTexts(benchmark::State& state) {
    const StatusTitleInput input{
        TransportState::playing,
        repeated(u"Living Room e\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467 ", 8),
        100,
        everythingShown(),
        true,
        std::nullopt,
        {repeated(u"Some Internet Radio Station ", 10), repeated(u"An Extremely Long Track Title ", 20),
         repeated(u"Orchestra and Choir of Somewhere ", 10)}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(statusTitle(input));
    }
}
BENCHMARK(BM_StatusTitleLongTexts);

// A large household: 8 groups of three speakers make 32 targets (8 group targets, 24 speaker targets); 70
// favorites of mixed services, half with a detail.
MenuSnapshot largeHousehold() {
    Topology topology;
    for (int g = 0; g < 8; ++g) {
        ZoneGroup group;
        for (int m = 0; m < 3; ++m) {
            const int n = g * 3 + m;
            group.members.append({u"RINCON_%1"_s.arg(n, 12, 10, QLatin1Char('0')), u"Room %1"_s.arg(n),
                                  u"10.0.1.%1"_s.arg(n + 2)});
        }
        group.coordinator = group.members.front();
        group.coordinatorUUID = group.coordinator.uuid;
        topology.groups.append(group);
    }
    MenuSnapshot snapshot;
    snapshot.transport = TransportState::playing;
    snapshot.targets = buildTargets({}, topology, QLocale(QLocale::English));
    snapshot.activeTargetID = snapshot.targets[5].id;
    for (int f = 0; f < 70; ++f) {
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

void BM_BuildMenuLargeHousehold(benchmark::State& state) {
    const MenuSnapshot snapshot = largeHousehold();
    if (snapshot.targets.size() != 32 || snapshot.favorites.size() != 70) {
        state.SkipWithError("the household is not 32 targets and 70 favorites");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(buildMenu(snapshot));
    }
}
BENCHMARK(BM_BuildMenuLargeHousehold);

} // namespace
} // namespace tessary
