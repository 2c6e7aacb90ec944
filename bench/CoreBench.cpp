// Time per call of the pure builders the shell calls on every redraw and every menu opening.
#include "bench/LargeHousehold.h"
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

void BM_BuildMenuLargeHousehold(benchmark::State& state) {
    const MenuSnapshot snapshot = largeHouseholdMenu();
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
