// Time per call of the pure builders the shell calls on every redraw and every menu opening.
#include "core/StatusTitle.h"

#include <benchmark/benchmark.h>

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
    const StatusTitleInput input{
        TransportState::playing,
        QStringLiteral("Kitchen"),
        35,
        everythingShown(),
        false,
        std::nullopt,
        {QStringLiteral("Spotify"), QStringLiteral("Song"), QStringLiteral("Singer")}};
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

} // namespace
} // namespace tessary
