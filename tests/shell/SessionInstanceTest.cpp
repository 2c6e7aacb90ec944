// One program per session, on a private bus: the second claim of the name is refused while the first
// program's connection lives, and granted once it is gone.
#include "shell/SessionInstance.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

const QString kName = u"org.tessary.Tessary2.Test"_s;

QDBusConnection connect(const QString& connectionName) {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
}

TEST(SessionInstance, TheSecondProgramOfASessionIsRefusedUntilTheFirstIsGone) {
    int argc = 1;
    char program[] = "tessary_shell_session_tests";
    char* argv[] = {program, nullptr};
    QCoreApplication app(argc, argv);

    {
        const auto first = connect(u"first"_s);
        ASSERT_TRUE(first.isConnected()) << "no session bus: run under dbus-run-session";
        EXPECT_EQ(claimSessionInstance(first, kName), InstanceClaim::first);
        EXPECT_EQ(claimSessionInstance(connect(u"second"_s), kName), InstanceClaim::alreadyRunning);
    }
    QDBusConnection::disconnectFromBus(u"first"_s);
    // The bus notices the closed connection on its own time.
    const auto third = connect(u"third"_s);
    QDeadlineTimer deadline(5000);
    auto claim = claimSessionInstance(third, kName);
    while (claim == InstanceClaim::alreadyRunning && !deadline.hasExpired()) {
        QThread::msleep(10);
        claim = claimSessionInstance(third, kName);
    }
    EXPECT_EQ(claim, InstanceClaim::first);

    EXPECT_EQ(claimSessionInstance(QDBusConnection(u"never connected"_s), kName), InstanceClaim::noBus);
}

} // namespace
} // namespace tessary
