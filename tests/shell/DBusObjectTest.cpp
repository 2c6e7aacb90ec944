// Every object the program serves answers the bus the same way, whatever its interfaces: the menu and the
// media-keys player (the status item's own cases are in StatusItemBusTest) read and refused through one
// Properties handler, and methods told apart from calls with the wrong arguments. Then the awaitable that
// lets a job wait for a call in flight.
#include "platform/JobScope.h"
#include "platform/ManualExecutor.h"
#include "platform/QtExecutor.h"
#include "shell/DBusMenuExporter.h"
#include "shell/MediaKeys.h"
#include "shell/PendingDBusCall.h"
#include "tests/support/EventLoopRun.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

class DBusObjectTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.isConnected()); }
    void TearDown() override { QDBusConnection::disconnectFromBus(u"host"_s); }

    QDBusMessage call(const QString& path, const QString& interface, const QString& member,
                      const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(server.baseService(), path, interface, member);
        message.setArguments(arguments);
        return host.call(message, QDBus::BlockWithGui);
    }

    int argc = 1;
    char name[24] = "tessary_dbus_object";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    QDBusConnection server = QDBusConnection::sessionBus();
    QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"host"_s);
};

TEST_F(DBusObjectTest, EveryObjectAnswersPropertiesAndWrongCallsAlike) {
    DBusMenuExporter menu(
        server, u"/MenuBar"_s, [] { return std::vector<MenuEntry>{}; }, [](const MenuAction&) {}, {});
    ManualExecutor clock;
    MediaKeys keys([](MediaCommand) {}, [](const MediaSetting&) {}, clock, server);
    ASSERT_TRUE(menu.isRegistered());
    ASSERT_TRUE(keys.enable());

    struct Object {
        QString path;
        QString interface;
        QString property;
        QMetaType type; // of the property's value
        QString method; // one that takes arguments
        QVariantList wrongArguments;
    };
    const Object objects[] = {
        {u"/MenuBar"_s,
         u"com.canonical.dbusmenu"_s,
         u"Version"_s,
         QMetaType::fromType<uint>(),
         u"AboutToShow"_s,
         {u"zero"_s}},
        {u"/org/mpris/MediaPlayer2"_s,
         u"org.mpris.MediaPlayer2.Player"_s,
         u"PlaybackStatus"_s,
         QMetaType::fromType<QString>(),
         u"Seek"_s,
         {u"ahead"_s}},
        {u"/org/mpris/MediaPlayer2"_s,
         u"org.mpris.MediaPlayer2"_s,
         u"Identity"_s,
         QMetaType::fromType<QString>(),
         u"Raise"_s,
         {1}},
    };
    const auto properties = u"org.freedesktop.DBus.Properties"_s;
    const auto variant = [](const QVariant& value) { return QVariant::fromValue(QDBusVariant(value)); };
    for (const Object& object : objects) {
        SCOPED_TRACE(object.interface.toStdString());
        const QDBusMessage got = call(object.path, properties, u"Get"_s, {object.interface, object.property});
        ASSERT_EQ(got.type(), QDBusMessage::ReplyMessage) << got.errorMessage().toStdString();
        EXPECT_EQ(got.arguments().at(0).value<QDBusVariant>().variant().metaType(), object.type);
        const QDBusMessage all = call(object.path, properties, u"GetAll"_s, {object.interface});
        ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage) << all.errorMessage().toStdString();
        EXPECT_TRUE(qdbus_cast<QVariantMap>(all.arguments().at(0)).contains(object.property));

        struct Refusal {
            const char* what;
            QString path;
            QString interface;
            QString member;
            QVariantList arguments;
            QString error;
        };
        const Refusal refusals[] = {
            {"Get without a property name",
             object.path,
             properties,
             u"Get"_s,
             {object.interface},
             u"org.freedesktop.DBus.Error.InvalidArgs"_s},
            {"a property nobody has",
             object.path,
             properties,
             u"Get"_s,
             {object.interface, u"Nope"_s},
             u"org.freedesktop.DBus.Error.UnknownProperty"_s},
            {"an interface the object does not have",
             object.path,
             properties,
             u"GetAll"_s,
             {u"org.example.Nope"_s},
             u"org.freedesktop.DBus.Error.UnknownInterface"_s},
            {"writing",
             object.path,
             properties,
             u"Set"_s,
             {object.interface, object.property, variant(1)},
             u"org.freedesktop.DBus.Error.PropertyReadOnly"_s},
            {"a method with arguments of other types", object.path, object.interface, object.method,
             object.wrongArguments, u"org.freedesktop.DBus.Error.InvalidArgs"_s},
            {"a method the interface does not have",
             object.path,
             object.interface,
             u"Rewind"_s,
             {},
             u"org.freedesktop.DBus.Error.UnknownMethod"_s},
        };
        for (const Refusal& refusal : refusals) {
            const QDBusMessage answer =
                call(refusal.path, refusal.interface, refusal.member, refusal.arguments);
            EXPECT_EQ(answer.errorName(), refusal.error) << refusal.what;
        }
    }

    // A property that may be written takes its declared type only.
    const QDBusMessage wrongType =
        call(u"/org/mpris/MediaPlayer2"_s, properties, u"Set"_s,
             {u"org.mpris.MediaPlayer2.Player"_s, u"Volume"_s, variant(u"loud"_s)});
    EXPECT_EQ(wrongType.errorName(), u"org.freedesktop.DBus.Error.InvalidArgs"_s);
}

struct Answer {
    QDBusMessage::MessageType type;
    QVariantList arguments;
};

QDBusMessage askOwner(const QString& name) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, u"GetNameOwner"_s);
    message.setArguments({name});
    return message;
}

// Sends `question`, notes that it did, and keeps the answer.
Task<void> ask(QDBusConnection bus, QDBusMessage question, bool& asked, std::optional<Answer>& answer) {
    asked = true;
    const QDBusMessage reply = co_await awaitReply(bus.asyncCall(question));
    answer = Answer{reply.type(), reply.arguments()};
}

// Takes every call and answers none until the test sends the reply it keeps.
class Unanswered : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        reply = message.createReply();
        return true;
    }
    std::optional<QDBusMessage> reply;
};

// A job that awaits a call resumes with its answer, a reply or an error; a job ended while it waits is
// never resumed, and the answer that comes later goes nowhere.
TEST_F(DBusObjectTest, AJobAwaitsACallInFlightAndAnEndedJobHearsNothing) {
    QtExecutor executor;
    JobScope jobs(executor);
    bool asked = false;
    std::optional<Answer> owned;
    std::optional<Answer> unowned;
    jobs.spawn(ask(host, askOwner(server.baseService()), asked, owned));
    jobs.spawn(ask(host, askOwner(u"org.example.NobodyHasThis"_s), asked, unowned));
    ASSERT_TRUE(test::spinUntil([&] { return owned && unowned; }, std::chrono::seconds(5)));
    EXPECT_EQ(owned->type, QDBusMessage::ReplyMessage);
    EXPECT_EQ(owned->arguments, QVariantList{server.baseService()});
    EXPECT_EQ(unowned->type, QDBusMessage::ErrorMessage);

    Unanswered silent;
    ASSERT_TRUE(server.registerVirtualObject(u"/Silent"_s, &silent));
    std::optional<Answer> late;
    const QDBusMessage question = QDBusMessage::createMethodCall(server.baseService(), u"/Silent"_s,
                                                                 u"org.example.Silent"_s, u"Wait"_s);
    jobs.spawn(ask(host, question, asked, late));
    ASSERT_TRUE(test::spinUntil([&] { return silent.reply.has_value(); }, std::chrono::seconds(5)));
    jobs.cancel();
    QCoreApplication::processEvents();
    server.send(*silent.reply);
    // Long enough for the answer to arrive; a resumed job would also be a use after free under ASan.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(late.has_value());
    server.unregisterObject(u"/Silent"_s);
}

} // namespace
} // namespace tessary
