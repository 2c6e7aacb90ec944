// What the controller costs on the main thread: one poll cycle of the active group against the speaker
// simulator over loopback sockets (seven requests, the merge and one publish), and what the shell asks for on
// each redraw and menu opening (menuEntries and statusTitleText) for 32 targets and 70 favorites. The
// simulator runs in this process on its own thread, so this runs inside scripts/in-private-network.
#include "app/AppModel.h"
#include "bench/ControllerParts.h"
#include "tests/support/AppModelProbe.h"

#include "tessary/Version.h"
#include "tests/support/EventLoopRun.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/SimulatedSpeaker.h"
#include "tools/sim/Simulator.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// 8 groups of three speakers (32 targets), each coordinator playing a queue; 70 favorites.
sim::Household largeHousehold() {
    sim::Household household;
    for (int n = 0; n < 24; ++n) {
        household.speakers.push_back(test::simulatedSpeaker(u"Room %1"_s.arg(n, 2, 10, QLatin1Char('0')),
                                                            u"000E58A0%1"_s.arg(n, 4, 10, QLatin1Char('0')),
                                                            u"127.0.0.%1"_s.arg(n + 2)));
    }
    for (int g = 0; g < 8; ++g) {
        auto& coordinator = household.speakers[std::size_t(g * 3)];
        coordinator.transport = sim::TransportState::playing;
        coordinator.source.kind = sim::SourceKind::queue;
        coordinator.queue = {
            {u"So What"_s, u"Miles Davis"_s, u"Kind of Blue"_s, u"x-sonos-spotify:t1"_s, 545}};
        household.groups.push_back(
            {u"RINCON_G%1:1"_s.arg(g),
             sim::SpeakerIndex(g * 3),
             {sim::SpeakerIndex(g * 3), sim::SpeakerIndex(g * 3 + 1), sim::SpeakerIndex(g * 3 + 2)}});
    }
    for (int f = 0; f < 70; ++f) {
        sim::Favorite favorite;
        favorite.id = u"FV:2/%1"_s.arg(f);
        favorite.title = u"Favorite number %1"_s.arg(f);
        favorite.uri = u"x-sonosapi-stream:s%1?sid=254&flags=32"_s.arg(1000 + f);
        favorite.description = f % 2 == 0 ? u"TuneIn Station"_s : QString();
        household.favorites.push_back(favorite);
    }
    return household;
}

// The controller started on the first group, with every track text shown, against the running simulator.
struct Started {
    Started() {
        const auto error = simulator.start();
        if (error) {
            std::fprintf(stderr, "simulator: %s\n", qPrintable(*error));
            std::abort();
        }
        std::vector<SonosDevice> devices;
        for (const auto& speaker : simulator.household().speakers) {
            devices.push_back({u"uuid:"_s + speaker.uuid(), speaker.room, speaker.ip});
        }
        const QString file = dir.filePath(u"settings.json"_s);
        {
            UserDefaults defaults(file);
            defaults.set(u"defaultTargetID"_s, u"group:"_s + simulator.household().speakers[0].uuid());
            defaults.set(u"showTitle"_s, true);
            defaults.set(u"showArtist"_s, true);
        }
        auto parts = AppModel::production(std::make_shared<bench::NoLoginItem>(), {}, {});
        parts.discover = bench::listed(devices);
        parts.userDefaultsFile = file;
        model = std::make_unique<AppModel>(executor, std::move(parts));
        test::runOnEventLoop(executor, bench::startUp(*model));
    }

    sim::Simulator simulator{largeHousehold()};
    QtExecutor executor;
    QTemporaryDir dir;
    std::unique_ptr<AppModel> model;
};

// Never destroyed: the simulator's thread and the controller's jobs must not outlive the application object,
// which main() destroys before static objects go.
Started& started() {
    static auto* instance = new Started;
    return *instance;
}

Task<int> pollAndPublish(AppModel& model, Target target) {
    const auto outcome = co_await AppModelProbe::pollOnce(model, std::move(target));
    AppModelProbe::publish(model);
    co_return int(outcome);
}

void BM_ControllerPollCycle(benchmark::State& state) {
    auto& s = started();
    const auto target = AppModelProbe::activeTarget(*s.model);
    if (!target || s.model->state().targets.size() != 32) {
        state.SkipWithError("start-up did not find the household");
        return;
    }
    for (auto _ : state) {
        const auto outcome = test::runOnEventLoop(s.executor, pollAndPublish(*s.model, *target));
        if (outcome != int(PollOutcome::success)) {
            state.SkipWithError("a poll failed");
            return;
        }
    }
}
BENCHMARK(BM_ControllerPollCycle)->Unit(benchmark::kMicrosecond);

void BM_ControllerMenuAndTitle(benchmark::State& state) {
    auto& s = started();
    if (s.model->state().targets.size() != 32 || s.model->state().favorites.size() != 70) {
        state.SkipWithError("start-up did not load 32 targets and 70 favorites");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.model->menuEntries());
        benchmark::DoNotOptimize(s.model->statusFeed().title);
    }
}
BENCHMARK(BM_ControllerMenuAndTitle)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tessary

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!tessary::test::onlyLoopback()) {
        std::fprintf(stderr, "%s runs a simulated household: run it through scripts/in-private-network\n",
                     argv[0]);
        return 1;
    }
    QCoreApplication application(argc, argv);
    // The controller's notice lines would come between the benchmark's own lines.
    QLoggingCategory::setFilterRules(QLatin1String(tessary::kApplicationId) + u".*.info=false"_s);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
