// Failure messages as desktop notifications: which messages go out (a table), then the Notify calls a
// notification daemon written for the test receives on a private bus.
#include "shell/FailureNotifications.h"

#include "tests/support/FakeNotificationDaemon.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

using Message = TransientMessage;

const Instant kT0{std::chrono::seconds(100)};
const Message kUnreachable{u"Couldn't reach Office"_s, kT0 + 3s};

TEST(FailureNotificationsRule, EachNewMessageOnceAndOnlyWhereTheHostShowsNoLabel) {
    struct Row {
        const char* name;
        std::optional<Message> message;
        std::optional<Message> lastSeen;
        LabelVisibility label;
        bool notifies;
    };
    const Row rows[] = {
        {"a new message, no label", kUnreachable, std::nullopt, LabelVisibility::hidden, true},
        {"a new message beside a label", kUnreachable, std::nullopt, LabelVisibility::shown, false},
        {"the same message on the next redraw", kUnreachable, kUnreachable, LabelVisibility::hidden, false},
        {"the same text again, a later failure", Message{kUnreachable.text, kT0 + 5s}, kUnreachable,
         LabelVisibility::hidden, true},
        {"another text", Message{u"Not available right now"_s, kT0 + 3s}, kUnreachable,
         LabelVisibility::hidden, true},
        {"no message (the volume display is none)", std::nullopt, kUnreachable, LabelVisibility::hidden,
         false},
        {"no message ever", std::nullopt, std::nullopt, LabelVisibility::hidden, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(notifiesMessage(row.message, row.lastSeen, row.label), row.notifies) << row.name;
    }
}

class FailureNotificationsBus : public ::testing::Test {
protected:
    template <typename Predicate>
    bool waitUntil(Predicate done, int milliseconds = 2000) {
        QDeadlineTimer deadline(milliseconds);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    }

    int argc = 1;
    char name[32] = "tessary_notifications_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
};

TEST_F(FailureNotificationsBus, AFailureGoesOutOnceReplacingTheLastAndExpiringWithTheMessage) {
    test::FakeNotificationDaemon daemon;
    ASSERT_TRUE(daemon.isRegistered());
    FailureNotifications notifications(QDBusConnection::sessionBus(), u"org.tessary.Tessary2"_s);

    // Redraws while the message shows, then after it expired: one notification.
    notifications.update(kUnreachable, LabelVisibility::hidden, 3s);
    notifications.update(kUnreachable, LabelVisibility::hidden, 3s);
    ASSERT_TRUE(waitUntil([&] { return notifications.notificationID() != 0; }));
    notifications.update(std::nullopt, LabelVisibility::hidden, 3s);
    ASSERT_EQ(daemon.calls().size(), 1U);
    const QVariantList first = daemon.calls().at(0).arguments();
    EXPECT_EQ(first.at(0).toString(), u"Tessary2"_s);              // app_name
    EXPECT_EQ(first.at(1).toUInt(), 0U);                           // replaces_id: nothing yet
    EXPECT_EQ(first.at(2).toString(), u"org.tessary.Tessary2"_s);  // app_icon
    EXPECT_EQ(first.at(3).toString(), u"Couldn't reach Office"_s); // summary
    EXPECT_EQ(first.at(4).toString(), QString());                  // body
    EXPECT_EQ(first.at(7).toInt(), 3000);                          // expire_timeout, ms
    EXPECT_EQ(notifications.notificationID(), 41U);

    // The next failure replaces the notification, even with the same text.
    notifications.update(Message{kUnreachable.text, kT0 + 9s}, LabelVisibility::hidden, 3s);
    ASSERT_TRUE(waitUntil([&] { return daemon.calls().size() == 2; }));
    EXPECT_EQ(daemon.calls().at(1).arguments().at(1).toUInt(), 41U);
    EXPECT_EQ(daemon.calls().at(1).arguments().at(3).toString(), u"Couldn't reach Office"_s);

    // Beside a label that shows it, a message goes out never, not even when the label goes away later.
    const Message refused{u"Not available right now"_s, kT0 + 12s};
    notifications.update(refused, LabelVisibility::shown, 3s);
    notifications.update(refused, LabelVisibility::hidden, 3s);
    EXPECT_FALSE(waitUntil([&] { return daemon.calls().size() > 2; }, 300));
}

// A daemon that fails a call (or none at all: the bus answers for it) costs that one notification only.
TEST_F(FailureNotificationsBus, AFailedNotifyIsDroppedQuietlyAndTheNextMessageStillGoesOut) {
    test::FakeNotificationDaemon daemon;
    ASSERT_TRUE(daemon.isRegistered());
    daemon.refuse(true);
    FailureNotifications notifications(QDBusConnection::sessionBus(), u"org.tessary.Tessary2"_s);
    notifications.update(kUnreachable, LabelVisibility::hidden, 3s);
    EXPECT_FALSE(waitUntil([&] { return notifications.notificationID() != 0; }, 300));
    daemon.refuse(false);
    notifications.update(Message{u"Couldn't change login item"_s, kT0 + 4s}, LabelVisibility::hidden, 3s);
    ASSERT_TRUE(waitUntil([&] { return daemon.calls().size() == 1; }));
    EXPECT_EQ(daemon.calls().at(0).arguments().at(1).toUInt(), 0U);
    EXPECT_EQ(daemon.calls().at(0).arguments().at(3).toString(), u"Couldn't change login item"_s);
}

} // namespace
} // namespace tessary
