// tessary-fake-watcher: a panel's status notifier watcher as a program of its own, for checks and benchmarks
// that start tray programs as separate processes (the installed package, bench/tray-bench). Owns
// org.kde.StatusNotifierWatcher on the session bus, prints "ready" once it does, then one line per item that
// registers, and runs until killed. Use it only on a private bus (dbus-run-session).
#include "tests/support/FakeStatusNotifierWatcher.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

// Qt's own tray icon reads the watcher through an introspected interface before it exports itself, so
// introspection is left to Qt, which answers it from introspect().
class IntrospectableWatcher : public tessary::test::FakeStatusNotifierWatcher {
public:
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() == QStringLiteral("org.freedesktop.DBus.Introspectable")) {
            return false;
        }
        return FakeStatusNotifierWatcher::handleMessage(message, connection);
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    IntrospectableWatcher watcher;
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
