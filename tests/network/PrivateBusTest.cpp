// Shell tests own the session bus they talk on: a test that takes a well-known name or plays a panel must
// never reach the desktop's bus. This program is registered with DBUS (and NETWORK), so it checks the wrapper
// itself.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

TEST(PrivateBus, ATestProgramRunsOnASessionBusOfItsOwn) {
    int argc = 1;
    char name[] = "private-bus-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(address, nullptr);
    const char* outer = std::getenv("TESSARY_OUTER_SESSION_BUS");
    if (outer != nullptr && *outer != '\0') {
        EXPECT_STRNE(address, outer);
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
    ASSERT_TRUE(bus.registerService(u"org.tessary.Tessary2.PrivateBusTest"_s));

    // Only the bus itself, this program's unique name and the name it just took: no desktop service is there.
    QStringList names = bus.interface()->registeredServiceNames().value();
    names.removeAll(u"org.freedesktop.DBus"_s);
    names.removeAll(bus.baseService());
    EXPECT_EQ(names, QStringList{u"org.tessary.Tessary2.PrivateBusTest"_s});
}

} // namespace
