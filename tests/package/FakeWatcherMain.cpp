// tessary-fake-watcher: a panel's status notifier watcher as a program of its own, for checks that start the
// tray program as a separate process (the installed package). Owns org.kde.StatusNotifierWatcher on the
// session bus, prints "ready" once it does, then one line per item that registers, and runs until killed.
// Use it only on a private bus (dbus-run-session).
#include "tests/support/FakeStatusNotifierWatcher.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    tessary::test::FakeStatusNotifierWatcher watcher;
    if (!watcher.isRegistered()) {
        std::fputs("cannot own the watcher's name on the session bus\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);

    // The watcher records registrations; print the new ones as they arrive.
    qsizetype printed = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QStringList& items = watcher.registrations();
        for (; printed < items.size(); ++printed) {
            std::puts(items.at(printed).toUtf8().constData());
        }
        std::fflush(stdout);
    });
    poll.start(20);
    return QCoreApplication::exec();
}
