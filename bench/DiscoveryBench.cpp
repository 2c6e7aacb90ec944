// What discovery and one SOAP call cost the client, measured against the speaker simulator running in this
// process on its own thread (so it must run inside scripts/in-private-network, as scripts/bench does).
//
// Discovery waits out its listening window whatever the household, so what it costs is the time beyond that
// window: the description fetches (side by side, so about the slowest of them) plus the merge. Its "Time" is
// that cost; `slowest_fetch` is the slowest fetch of the same run and `beyond/slowest` their ratio.
//
// CPU: Google Benchmark's "CPU" column is the main thread's (the event loop, the coroutines, the parsing);
// `client_cpu` is the whole process minus the simulator's thread (adding the search thread), `sim_cpu` the
// simulator's thread alone, read from the kernel's scheduler statistics.
#include "SonosKit/Discovery.h"
#include "SonosKit/SOAPClient.h"
#include "SonosKit/URLSessionTransport.h"
#include "tessary/Version.h"
#include "tests/support/EventLoopRun.h"
#include "tests/support/LoopGapMeter.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/SSDPForger.h"
#include "tools/sim/Simulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

using Nanoseconds = std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

Nanoseconds cpuClock(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + Nanoseconds(now.tv_nsec);
}

double milliseconds(Duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The simulator's thread, found by the name its QThread gives it; its CPU time is the first field of the
// kernel's schedstat, in nanoseconds.
class SimulatorThreadClock {
public:
    SimulatorThreadClock() {
        const auto tasks = QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const auto& task : tasks) {
            QFile comm(u"/proc/self/task/%1/comm"_s.arg(task));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "tessary-sim") {
                path_ = u"/proc/self/task/%1/schedstat"_s.arg(task);
            }
        }
    }

    bool found() const { return !path_.isEmpty(); }

    Nanoseconds now() const {
        QFile schedstat(path_);
        if (!schedstat.open(QIODevice::ReadOnly)) {
            return {};
        }
        return Nanoseconds(schedstat.readAll().split(' ').value(0).toLongLong());
    }

private:
    QString path_;
};

// CPU spent while one piece of work ran: the process, less the simulator's thread.
class CpuMeter {
public:
    explicit CpuMeter(const SimulatorThreadClock& simulator) : simulator_(simulator) {}

    void begin() {
        simulatorAt_ = simulator_.now();
        processAt_ = cpuClock(CLOCK_PROCESS_CPUTIME_ID);
    }
    void end() {
        const auto process = cpuClock(CLOCK_PROCESS_CPUTIME_ID) - processAt_;
        const auto simulator = simulator_.now() - simulatorAt_;
        client += process - simulator;
        this->simulator += simulator;
    }

    Nanoseconds client{};
    Nanoseconds simulator{};

private:
    const SimulatorThreadClock& simulator_;
    Nanoseconds processAt_{};
    Nanoseconds simulatorAt_{};
};

// Times each exchange it passes on, to find the slowest description fetch of a run.
class TimingTransport final : public HTTPTransport {
public:
    explicit TimingTransport(std::shared_ptr<HTTPTransport> inner) : inner_(std::move(inner)) {}

    Task<HTTPResult> send(HTTPRequest request) override {
        const auto began = Clock::now();
        auto result = co_await inner_->send(std::move(request));
        slowest = std::max<Duration>(slowest, Clock::now() - began);
        co_return result;
    }

    Duration slowest{};

private:
    std::shared_ptr<HTTPTransport> inner_;
};

sim::Household household(int speakers) {
    sim::Household household;
    for (int i = 0; i < speakers; ++i) {
        sim::Speaker speaker;
        speaker.room = u"Room %1"_s.arg(i + 1);
        speaker.mac = u"000E58A1%1"_s.arg(i + 1, 4, 16, QLatin1Char('0')).toUpper();
        speaker.ip = u"127.0.0.%1"_s.arg(i + 2);
        household.speakers.push_back(std::move(speaker));
    }
    return household;
}

void Discover(benchmark::State& state) {
    const int speakers = static_cast<int>(state.range(0));
    const Duration listen = std::chrono::milliseconds(state.range(1));
    sim::Simulator simulator(household(speakers));
    if (const auto error = simulator.start()) {
        state.SkipWithError(qPrintable(*error));
        return;
    }
    const SimulatorThreadClock simulatorClock;
    QtExecutor executor;
    CpuMeter cpu(simulatorClock);
    Duration beyondListen{};
    Duration slowestFetches{};
    for (auto _ : state) {
        // A fresh transport each run, as the program's rediscovery starts with no connection open.
        auto transport = std::make_shared<TimingTransport>(std::make_shared<URLSessionTransport>(3s));
        cpu.begin();
        const auto began = Clock::now();
        const auto devices = test::runOnEventLoop(executor, Discovery::discover(transport, listen));
        const auto took = Clock::now() - began;
        cpu.end();
        if (!devices || devices->size() != static_cast<std::size_t>(speakers)) {
            state.SkipWithError("discovery did not find every speaker");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(took - listen).count());
        beyondListen += took - listen;
        slowestFetches += transport->slowest;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["slowest_fetch_ms"] = milliseconds(slowestFetches) / runs;
    state.counters["beyond/slowest"] = milliseconds(beyondListen) / milliseconds(slowestFetches);
    state.counters["client_cpu_ms"] = milliseconds(cpu.client) / runs;
    state.counters["sim_cpu_ms"] = simulatorClock.found() ? milliseconds(cpu.simulator) / runs : -1;
}
BENCHMARK(Discover)
    ->ArgNames({"speakers", "listen_ms"})
    ->Args({10, 300})
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// This process's resident memory now and its high-water mark since the last reset, in bytes.
qint64 statusBytes(QByteArrayView field) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return -1;
}
// Makes the high-water mark start again from the resident memory of now.
void resetPeakMemory() {
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// Discovery of 10 speakers with the program's window (2 s) and description timeout (3 s), alone (forged 0,
// the yardstick) and while a device answers the search with `forged` answers, each a new location at a peer
// that takes the connection and never answers, spread over the first 1.5 s of the window. Reports the whole
// run, the growth of resident memory at its peak, the longest the event loop went without a turn, and how
// many of the speakers were still found.
void FloodedDiscover(benchmark::State& state) {
    const int forged = static_cast<int>(state.range(0));
    constexpr auto listen = 2s;
    sim::Simulator simulator(household(10));
    if (const auto error = simulator.start()) {
        state.SkipWithError(qPrintable(*error));
        return;
    }
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost);
    QObject::connect(&silent, &QTcpServer::newConnection, [&silent] {
        while (QTcpSocket* socket = silent.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(silent.serverPort()) + "/forged/";
    QtExecutor executor;
    double peakGrowth = 0;
    double largestGap = 0;
    double found = 0;
    double sent = 0;
    for (auto _ : state) {
        std::optional<test::SSDPForger> forger;
        if (forged > 0) {
            forger.emplace(
                forged, [&base](int i) { return base + QByteArray::number(i); }, 1500ms);
        }
        resetPeakMemory();
        const qint64 before = statusBytes("VmRSS:");
        const test::LoopGapMeter meter;
        const auto began = Clock::now();
        const auto devices = test::runOnEventLoop(
            executor, Discovery::discover(std::make_shared<URLSessionTransport>(3s), listen), {}, 30s);
        const auto took = Clock::now() - began;
        if (!devices) {
            state.SkipWithError("discovery did not end");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        peakGrowth = std::max(peakGrowth, double(statusBytes("VmHWM:") - before) / (1024 * 1024));
        largestGap = std::max(largestGap, double(meter.largest().count()));
        found += double(devices->size());
        sent += forger ? forger->sent() : 0;
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["peak_rss_growth_MiB"] = peakGrowth;
    state.counters["largest_loop_gap_ms"] = largestGap;
    state.counters["speakers_found"] = found / runs;
    state.counters["answers_sent"] = sent / runs;
}
BENCHMARK(FloodedDiscover)
    ->ArgNames({"forged"})
    ->Arg(0)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void SOAPRoundTrip(benchmark::State& state) {
    sim::Simulator simulator(household(1));
    if (const auto error = simulator.start()) {
        state.SkipWithError(qPrintable(*error));
        return;
    }
    const SimulatorThreadClock simulatorClock;
    QtExecutor executor;
    SOAPClient client(std::make_shared<URLSessionTransport>(5s));
    CpuMeter cpu(simulatorClock);
    for (auto _ : state) {
        cpu.begin();
        const auto reply = test::runOnEventLoop(
            executor, client.call(u"127.0.0.2"_s, SonosService::renderingControl, u"GetVolume"_s,
                                  {{u"InstanceID"_s, u"0"_s}, {u"Channel"_s, u"Master"_s}}));
        cpu.end();
        if (!reply || !*reply) {
            state.SkipWithError("GetVolume failed");
            return;
        }
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["client_cpu_us"] = std::chrono::duration<double, std::micro>(cpu.client).count() / runs;
    state.counters["sim_cpu_us"] =
        simulatorClock.found() ? std::chrono::duration<double, std::micro>(cpu.simulator).count() / runs : -1;
    state.counters["client/sim"] =
        simulatorClock.found() ? milliseconds(cpu.client) / milliseconds(cpu.simulator) : -1;
}
BENCHMARK(SOAPRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace tessary

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (!tessary::test::onlyLoopback()) {
        std::fprintf(stderr,
                     "%s opens sockets and runs a simulated household: run it through "
                     "scripts/in-private-network\n",
                     argv[0]);
        return 1;
    }
    // The simulator's thread runs a Qt event loop, and the client's transport needs one on this thread.
    QCoreApplication application(argc, argv);
    // Discovery's info and debug lines would come with every run, between the benchmark's own lines.
    QLoggingCategory::setFilterRules(QLatin1String(tessary::kApplicationId) + u".*.info=false\n"_s +
                                     QLatin1String(tessary::kApplicationId) + u".*.debug=false"_s);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
