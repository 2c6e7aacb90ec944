// The cost of reading the two household documents: the zone-group state, re-read every 10 seconds while a
// target is polled, and the favorites list, read whenever the active target changes. Documents are generated
// here in the shape speakers send, so sizes can be varied: time per document, and per player or favorite to
// show how the cost grows.
#include "SonosKit/Favorites.h"
#include "SonosKit/Topology.h"
#include "bench/GeneratedDocuments.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

void ZoneGroupState(benchmark::State& state) {
    const int players = static_cast<int>(state.range(0));
    const Household household = zoneGroupState(players);
    const auto check = Topology::parse(household.document);
    qsizetype members = 0;
    for (const ZoneGroup& group : check ? check.value().groups : QList<ZoneGroup>()) {
        members += group.members.size();
    }
    if (members != household.visibleRooms) {
        state.SkipWithError("the generated household does not read back");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Topology::parse(household.document));
    }
    state.SetBytesProcessed(state.iterations() * household.document.toUtf8().size());
    state.counters["per_player"] = benchmark::Counter(players, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
    state.counters["kB"] = static_cast<double>(household.document.toUtf8().size()) / 1000.0;
}
BENCHMARK(ZoneGroupState)->ArgName("players")->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

void Favorites(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QString text = favoritesResult(count);
    const auto check = DIDL::favorites(text);
    if (!check || check.value().size() != count) {
        state.SkipWithError("the generated favorites do not read back");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(DIDL::favorites(text));
    }
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
    state.counters["per_favorite"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
    state.counters["kB"] = static_cast<double>(text.toUtf8().size()) / 1000.0;
}
BENCHMARK(Favorites)->ArgName("favorites")->Arg(25)->Arg(100)->Unit(benchmark::kMicrosecond);

// The XML reader alone over the same documents, with a handler that does nothing: what is left of the times
// above is the parsers' own share.
void ReaderAlone(benchmark::State& state, const QString& text) {
    XMLHandler ignoring;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parseXML(text.toUtf8(), ignoring));
    }
}
BENCHMARK_CAPTURE(ReaderAlone, zoneGroupState_32_players, zoneGroupState(32).document)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReaderAlone, favorites_100, favoritesResult(100))->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tessary
