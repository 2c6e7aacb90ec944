// tessary: the tray program. No main window: it lives in the desktop's status area until Quit, SIGINT or
// SIGTERM, and one runs per desktop session.
#include "app/AppModel.h"
#include "app/XDGAutostart.h"
#include "platform/Log.h"
#include "platform/QtExecutor.h"
#include "platform/StopSignals.h"
#include "shell/AboutWindow.h"
#include "shell/SessionInstance.h"
#include "shell/TrayDelegate.h"
#include "tessary/Version.h"

#include <QApplication>
#include <QDBusConnection>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char* argv[]) {
    using namespace tessary;
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Tessary2"_s);
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    QApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
    // Closing the about window must not end a program whose home is the status area.
    QApplication::setQuitOnLastWindowClosed(false);

    const auto bus = QDBusConnection::sessionBus();
    switch (claimSessionInstance(bus, QString::fromLatin1(kApplicationId))) {
    case InstanceClaim::alreadyRunning:
        std::fputs("Tessary2 is already running in this desktop session.\n", stderr);
        return 1;
    case InstanceClaim::noBus:
        Log::app().error("no session bus: the status item needs one; trying the tray icon alone");
        break;
    case InstanceClaim::first:
        break;
    }
    QtExecutor executor;
    AboutWindow about;
    AppModel model(executor, AppModel::production(
                                 XDGAutostart::forRunningProgram(), [&about] { about.show(); },
                                 [] { QCoreApplication::quit(); }));
    // A signal quits as the menu does, telling the speakers we leave first.
    if (!callOnStopSignals([&model] { model.perform(MenuAction::quit()); })) {
        Log::app().error("SIGINT and SIGTERM keep their default action");
    }
    TrayDelegate delegate(model, executor, bus,
                          [&about](const QString& token) { about.setActivationToken(token); });
    delegate.launch();
    return QApplication::exec();
}
