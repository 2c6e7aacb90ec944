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

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tessary::sim;

// Every message of the program goes to stderr through here, one line per call, including each
// logged request, search and event that the simulator's callbacks hand over.
void printLine(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

// Collects every interface that is not the loopback one named "lo". An interface counts as foreign
// if it lacks the loopback flag or has any other name, so a second loopback device such as "lo2"
// is refused too. main goes on only when this list is empty.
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

// Checks run in order: arguments, then interfaces, then the household file. Each failing check
// ends with status 2 before any socket is opened. A failed start or signalfd ends with 1.
// Otherwise the main loop runs until a stop signal, and its status is returned after the simulator
// has stopped.
int main(int argc, char** argv) {
    // Blocked before any thread exists, so that every thread inherits the mask and the signals arrive only
    // through the descriptor below, on the main loop.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"tessary-sim"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(householdFormatHelp());
    parser.addHelpOption();
    const QCommandLineOption portOption(u"port"_s, u"The HTTP port of every speaker (default 1400)."_s,
                                        u"N"_s, u"1400"_s);
    parser.addOption(portOption);
    parser.addPositionalArgument(u"household.json"_s, u"The household to simulate."_s);
    // Handles --help itself, printing the household format as the description, and exits there
    // before any check below.
    parser.process(app);

    const auto positional = parser.positionalArguments();
    if (positional.size() != 1) {
        printLine(u"usage: tessary-sim household.json [--port N]   (--help explains the file)"_s);
        return 2;
    }
    bool portOk = false;
    // toUShort fails for text that is not a number or is above 65535, such as "70000" or "abc". 0
    // passes it and is refused separately.
    const auto port = parser.value(portOption).toUShort(&portOk);
    if (!portOk || port == 0) {
        printLine(u"tessary-sim: --port needs a number from 1 to 65535"_s);
        return 2;
    }
    if (const auto foreign = foreignInterfaces(); !foreign.isEmpty()) {
        printLine(u"tessary-sim: refusing to start: network interfaces other than lo exist (%1); "
                  "run it inside scripts/in-private-network"_s.arg(foreign.join(u", "_s)));
        return 2;
    }
    const auto file = loadHousehold(positional.front());
    if (!file.ok()) {
        printLine(u"tessary-sim: "_s + file.error);
        return 2;
    }

    SimulatorOptions options;
    options.httpPort = port;
    options.onRequest = [](const LoggedRequest& request) { printLine(describe(request)); };
    options.onSearch = [](const LoggedSearch& search) { printLine(describe(search)); };
    options.onEvent = [](const LoggedEvent& event) { printLine(describe(event)); };
    // The simulator receives a copy of the household. The listing below reads the loaded one,
    // whose addresses are the ones the speakers bound at start.
    Simulator simulator(file.household, std::move(options));
    if (const auto error = simulator.start()) {
        printLine(u"tessary-sim: cannot start: "_s + *error);
        return 1;
    }
    for (const auto& speaker : file.household.speakers) {
        QStringList addresses;
        for (const auto& address : speaker.addresses()) {
            addresses << u"%1:%2"_s.arg(address).arg(port);
        }
        printLine(
            u"%1 (%2, %3) at %4"_s.arg(speaker.room, speaker.model, speaker.uuid(), addresses.join(u", "_s)));
    }

    // Reads the signals blocked at the top of main. It is nonblocking so the read in the handler
    // cannot stall the loop.
    const int signalDescriptor = signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalDescriptor < 0) {
        printLine(u"tessary-sim: signalfd failed"_s);
        return 1;
    }
    QSocketNotifier stopNotifier(signalDescriptor, QSocketNotifier::Read);
    // The loop quits even when the read comes up short, so a single wakeup always ends the
    // program. The signal number is printed only for a whole siginfo record.
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [&] {
        signalfd_siginfo info{};
        if (::read(signalDescriptor, &info, sizeof info) == sizeof info) {
            printLine(u"tessary-sim: stopping on signal %1"_s.arg(info.ssi_signo));
        }
        QCoreApplication::quit();
    });
    printLine(u"tessary-sim: %1 speaker(s) ready; SSDP on 239.255.255.250:1900"_s.arg(
        file.household.speakers.size()));
    const int status = QCoreApplication::exec();
    // Stopped here, before the locals are destroyed, so the simulator thread ends while app still
    // exists, as the simulator requires.
    simulator.stop();
    ::close(signalDescriptor);
    return status;
}
