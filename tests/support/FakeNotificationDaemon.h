// FakeNotificationDaemon: a desktop's notification daemon (org.freedesktop.Notifications), written for the
// tests. It owns the name on a bus connection of its own, records every Notify call and answers with an id:
// the one to replace when the call names one, else a new one from 41 up, as real daemons do.
//
// Threading: the test's main thread, with a Qt event loop for the calls to arrive. Owned by the test; use
// only on a private bus (a DBUS test), never on the desktop's.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QString>

#include <vector>

namespace tessary::test {

class FakeNotificationDaemon : public QDBusVirtualObject {
public:
    static constexpr auto service = "org.freedesktop.Notifications";
    static constexpr auto path = "/org/freedesktop/Notifications";

    FakeNotificationDaemon()
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("daemon"))) {
        registered_ = bus_.registerVirtualObject(QString::fromLatin1(path), this) &&
                      bus_.registerService(QString::fromLatin1(service));
    }
    ~FakeNotificationDaemon() override {
        bus_.unregisterService(QString::fromLatin1(service));
        bus_.unregisterObject(QString::fromLatin1(path));
        QDBusConnection::disconnectFromBus(QStringLiteral("daemon"));
    }
    FakeNotificationDaemon(const FakeNotificationDaemon&) = delete;
    FakeNotificationDaemon& operator=(const FakeNotificationDaemon&) = delete;

    bool isRegistered() const { return registered_; }
    // While on, every Notify is answered with an error (a daemon that fails), and not recorded.
    void refuse(bool on) { refusing_ = on; }
    const std::vector<QDBusMessage>& calls() const { return calls_; }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("Notify") ||
            message.signature() != QStringLiteral("susssasa{sv}i")) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
            return true;
        }
        if (refusing_) {
            connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("refused")));
            return true;
        }
        calls_.push_back(message);
        const uint replaces = message.arguments().at(1).toUInt();
        connection.send(message.createReply(replaces != 0 ? replaces : nextID_++));
        return true;
    }

private:
    QDBusConnection bus_;
    bool registered_ = false;
    bool refusing_ = false;
    uint nextID_ = 41;
    std::vector<QDBusMessage> calls_;
};

} // namespace tessary::test
