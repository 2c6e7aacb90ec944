// How long a change made elsewhere takes to show in the controller's published state, with the speakers'
// events and with polling alone, side by side in one run: two controllers on the same speaker of a simulated
// household, one with events and one without; the benchmark changes the speaker's volume, notes when each
// controller publishes the new level, waits a random part of a second and changes it again. Then the idle
// cost: the main thread's CPU time per minute of each controller alone, polling a household where nothing
// changes. The simulator runs in this process on its own thread, so this runs inside
// scripts/in-private-network.
//
//     tessary_events_bench [CHANGES [IDLE_SECONDS [ROUNDS]]]     (defaults 30, 60 and 2)
#include "app/AppModel.h"
#include "bench/ControllerParts.h"
#include "tests/support/AppModelProbe.h"

#include "tessary/Version.h"
#include "tests/support/EventLoopRun.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/SimulatedSpeaker.h"
#include "tools/sim/Simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

sim::Household threeRooms() {
    sim::Household household;
    for (int n = 0; n < 3; ++n) {
        household.speakers.push_back(
            test::simulatedSpeaker(u"Room %1"_s.arg(n), u"000E58A0%1"_s.arg(n + 1, 4, 10, QLatin1Char('0')),
                                   u"127.0.0.%1"_s.arg(n + 2)));
        household.speakers.back().volume = 5;
    }
    return household;
}

enum class Events { on, off };

// Runs the event loop for `limit`, or until `done` holds (looked at every few milliseconds).
void runFor(std::chrono::milliseconds limit, const std::function<bool()>& done = {}) {
    QEventLoop loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    QTimer check;
    if (done) {
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done()) {
                loop.quit();
            }
        });
        check.start(5);
    }
    loop.exec();
}

double threadCPUMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// One controller on Room 0 of the simulator.
struct Controller {
    Controller(QtExecutor& executor, const sim::Simulator& simulator, Events events) {
        std::vector<SonosDevice> devices;
        for (const auto& speaker : simulator.household().speakers) {
            devices.push_back({u"uuid:"_s + speaker.uuid(), speaker.room, speaker.ip});
        }
        const QString file = dir.filePath(u"settings.json"_s);
        UserDefaults(file).set(u"defaultTargetID"_s,
                               u"speaker:"_s + simulator.household().speakers[0].uuid());
        auto parts = AppModel::production(std::make_shared<bench::NoLoginItem>(), {}, {});
        parts.discover = bench::listed(devices);
        parts.userDefaultsFile = file;
        if (events == Events::off) {
            parts.events.reset();
        }
        model = std::make_unique<AppModel>(executor, std::move(parts));
        model->setOnChange([this] {
            ++publishes;
            if (waitingFor && model->state().volume == *waitingFor) {
                shownAfterMs = clock.nsecsElapsed() / 1e6;
                waitingFor.reset();
            }
        });
        test::runOnEventLoop(executor, bench::startUp(*model));
    }

    void expect(int volume) {
        waitingFor = volume;
        shownAfterMs.reset();
        clock.start();
    }

    QTemporaryDir dir;
    std::unique_ptr<AppModel> model;
    std::optional<int> waitingFor;
    std::optional<double> shownAfterMs;
    QElapsedTimer clock;
    int publishes = 0;
};

struct Figures {
    double median = 0;
    double p95 = 0;
    double max = 0;
    int missed = 0;
};

Figures figuresOf(std::vector<double> samples, int missed) {
    Figures figures{.missed = missed};
    if (samples.empty()) {
        return figures;
    }
    std::sort(samples.begin(), samples.end());
    const auto n = samples.size();
    figures.median = n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    figures.p95 = samples[std::min(n - 1, std::size_t(std::ceil(0.95 * double(n))) - 1)];
    figures.max = samples.back();
    return figures;
}

int run(int changes, int idleSeconds, int rounds) {
    sim::Simulator simulator(threeRooms());
    if (const auto error = simulator.start()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(*error));
        return 1;
    }
    QtExecutor executor;
    std::printf("latency: a volume change in the simulator -> the controller's published state, %d changes\n",
                changes);
    {
        Controller withEvents(executor, simulator, Events::on);
        Controller polling(executor, simulator, Events::off);
        runFor(5s, [&] { return AppModelProbe::subscriptionsHeld(*withEvents.model) == 3; });
        if (AppModelProbe::subscriptionsHeld(*withEvents.model) != 3) {
            std::fprintf(stderr, "the controller with events did not subscribe\n");
            return 1;
        }
        runFor(1s);
        std::mt19937 random(22);
        // A pause as long as the poll interval, so that changes fall anywhere between two polls.
        std::uniform_int_distribution<int> pause(0, 5000);
        std::vector<double> on;
        std::vector<double> off;
        int missedOn = 0;
        int missedOff = 0;
        for (int i = 0; i < changes; ++i) {
            const int volume = 10 + i % 80;
            withEvents.expect(volume);
            polling.expect(volume);
            simulator.change([volume](sim::Household& h) { h.speakers[0].volume = volume; });
            // Polling alone shows it within one interval (5 s) and a poll's time.
            runFor(8s, [&] { return !withEvents.waitingFor && !polling.waitingFor; });
            withEvents.shownAfterMs ? on.push_back(*withEvents.shownAfterMs) : void(++missedOn);
            polling.shownAfterMs ? off.push_back(*polling.shownAfterMs) : void(++missedOff);
            runFor(std::chrono::milliseconds(pause(random)));
        }
        std::printf("%-28s %10s %10s %10s %8s\n", "", "median ms", "p95 ms", "max ms", "missed");
        for (const auto& [name, figures] :
             {std::pair{"events on", figuresOf(on, missedOn)},
              std::pair{"events off (polling alone)", figuresOf(off, missedOff)}}) {
            std::printf("%-28s %10.0f %10.0f %10.0f %8d\n", name, figures.median, figures.p95, figures.max,
                        figures.missed);
        }
    }

    std::printf("idle: CPU time of the main thread per minute, one controller alone, nothing changing (%d s "
                "less half a poll interval each, the two in turn)\n",
                idleSeconds / 5 * 5);
    std::vector<double> idleOn;
    std::vector<double> idleOff;
    for (int round = 0; round < rounds; ++round) {
        for (const auto events : {Events::off, Events::on}) {
            Controller controller(executor, simulator, events);
            runFor(5s);
            // From just after a poll, a whole number of intervals less half of one: the same number of polls
            // falls into each controller's window, whatever their phase.
            const int published = controller.publishes;
            runFor(10s, [&] { return controller.publishes > published; });
            const auto window = std::max<std::chrono::milliseconds>(
                std::chrono::seconds(idleSeconds / 5 * 5) - 2500ms, 2500ms);
            const double before = threadCPUMilliseconds();
            runFor(window);
            const double perMinute = (threadCPUMilliseconds() - before) * 60'000.0 / double(window.count());
            (events == Events::on ? idleOn : idleOff).push_back(perMinute);
            std::printf("round %d %-26s %10.1f ms/min\n", round + 1,
                        events == Events::on ? "events on" : "events off (polling alone)", perMinute);
            std::fflush(stdout);
        }
    }
    std::printf("%-34s %10.1f ms/min\n%-34s %10.1f ms/min\n", "median, events on",
                figuresOf(idleOn, 0).median, "median, events off (polling alone)",
                figuresOf(idleOff, 0).median);
    std::fflush(stdout);
    return 0;
}

} // namespace
} // namespace tessary

int main(int argc, char** argv) {
    if (!tessary::test::onlyLoopback()) {
        std::fprintf(stderr, "%s runs a simulated household: run it through scripts/in-private-network\n",
                     argv[0]);
        return 1;
    }
    // scripts/bench hands every program its own options (--benchmark_filter=…): only numbers are ours.
    std::vector<int> numbers;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-') {
            numbers.push_back(std::max(1, std::atoi(argv[i])));
        }
    }
    const auto number = [&](std::size_t index, int otherwise) {
        return index < numbers.size() ? numbers[index] : otherwise;
    };
    const int changes = number(0, 30);
    const int idleSeconds = number(1, 60);
    const int rounds = number(2, 2);
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QLatin1String(tessary::kApplicationId) + u".*.info=false"_s);
    return tessary::run(changes, idleSeconds, rounds);
}
