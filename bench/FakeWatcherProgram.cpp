// A stand-in for a panel's org.kde.StatusNotifierWatcher on a private session bus, so that bench/tray-bench
// measures both tray programs on the status item path a desktop panel would give them. Runs until killed.
#include "tests/support/FakeStatusNotifierWatcher.h"

#include <QCoreApplication>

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
        std::fputs("tessary-bench-watcher: could not take the watcher's name on the session bus\n", stderr);
        return 1;
    }
    return QCoreApplication::exec();
}
