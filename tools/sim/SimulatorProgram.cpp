// tessary-sim: runs a simulated household from a JSON file until SIGINT or SIGTERM, printing every request
// it receives. Meant for scripts/in-private-network: it refuses to start while any interface other than
// loopback exists, so its SSDP answers and listeners can never reach a real network.
#include "tools/sim/HouseholdFile.h"
#include "tools/sim/Simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QNetworkInterface>
#include <QSocketNotifier>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>

namespace {

using namespace tessary::sim;

void printLine(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

QStringList foreignInterfaces() {
    QStringList names;
    for (const auto& interface : QNetworkInterface::allInterfaces()) {
        if (!interface.flags().testFlag(QNetworkInterface::IsLoopBack) ||
            interface.name() != QLatin1String("lo")) {
            names << interface.name();
        }
    }
    return names;
}

} // namespace

int main(int argc, char** argv) {
    // Blocked before any thread exists, so that every thread inherits the mask and the signals arrive only
    // through the descriptor below, on the main loop.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessary-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(householdFormatHelp());
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("The HTTP port of every speaker (default 1400)."),
                                        QStringLiteral("N"), QStringLiteral("1400"));
    parser.addOption(portOption);
    parser.addPositionalArgument(QStringLiteral("household.json"),
                                 QStringLiteral("The household to simulate."));
    parser.process(app);

    const auto positional = parser.positionalArguments();
    if (positional.size() != 1) {
        printLine(
            QStringLiteral("usage: tessary-sim household.json [--port N]   (--help explains the file)"));
        return 2;
    }
    bool portOk = false;
    const auto port = parser.value(portOption).toUShort(&portOk);
    if (!portOk || port == 0) {
        printLine(QStringLiteral("tessary-sim: --port needs a number from 1 to 65535"));
        return 2;
    }
    if (const auto foreign = foreignInterfaces(); !foreign.isEmpty()) {
        printLine(
            QStringLiteral("tessary-sim: refusing to start: network interfaces other than lo exist (%1); "
                           "run it inside scripts/in-private-network")
                .arg(foreign.join(QStringLiteral(", "))));
        return 2;
    }
    const auto file = loadHousehold(positional.front());
    if (!file.ok()) {
        printLine(QStringLiteral("tessary-sim: ") + file.error);
        return 2;
    }

    SimulatorOptions options;
    options.httpPort = port;
    options.onRequest = [](const LoggedRequest& request) { printLine(describe(request)); };
    options.onSearch = [](const LoggedSearch& search) { printLine(describe(search)); };
    Simulator simulator(file.household, std::move(options));
    if (const auto error = simulator.start()) {
        printLine(QStringLiteral("tessary-sim: cannot start: ") + *error);
        return 1;
    }
    for (const auto& speaker : file.household.speakers) {
        QStringList addresses;
        for (const auto& address : speaker.addresses()) {
            addresses << QStringLiteral("%1:%2").arg(address).arg(port);
        }
        printLine(
            QStringLiteral("%1 (%2, %3) at %4")
                .arg(speaker.room, speaker.model, speaker.uuid(), addresses.join(QStringLiteral(", "))));
    }

    const int signalDescriptor = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalDescriptor < 0) {
        printLine(QStringLiteral("tessary-sim: signalfd failed"));
        return 1;
    }
    QSocketNotifier stopNotifier(signalDescriptor, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [&] {
        signalfd_siginfo info{};
        if (::read(signalDescriptor, &info, sizeof info) == sizeof info) {
            printLine(QStringLiteral("tessary-sim: stopping on signal %1").arg(info.ssi_signo));
        }
        QCoreApplication::quit();
    });
    printLine(QStringLiteral("tessary-sim: %1 speaker(s) ready; SSDP on 239.255.255.250:1900")
                  .arg(file.household.speakers.size()));
    const int status = QCoreApplication::exec();
    simulator.stop();
    ::close(signalDescriptor);
    return status;
}
