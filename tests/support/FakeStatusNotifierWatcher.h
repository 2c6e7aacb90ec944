// FakeStatusNotifierWatcher: a panel's org.kde.StatusNotifierWatcher, written for the status item's tests. It
// owns the watcher's name on a bus connection of its own (so the item sees a different owner, as it would
// see a panel), records every RegisterStatusNotifierItem, and can be told to refuse them. Destroying it takes
// the name off the bus, as a panel that exits does; a new one is a restarted panel.
//
// Threading: the test's main thread, with a Qt event loop for the calls to arrive. Owned by the test; use
// only on a private bus (a DBUS test), never on the desktop's.
#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tessary::test {

class FakeStatusNotifierWatcher : public QDBusVirtualObject {
public:
    static constexpr auto service = "org.kde.StatusNotifierWatcher";
    static constexpr auto path = "/StatusNotifierWatcher";

    // `connectionName` must differ between watchers alive at once.
    explicit FakeStatusNotifierWatcher(const QString& connectionName = QStringLiteral("fake-watcher"))
        : connectionName_(connectionName),
          bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
        registered_ = bus_.registerVirtualObject(QString::fromLatin1(path), this) &&
                      bus_.registerService(QString::fromLatin1(service));
    }

    ~FakeStatusNotifierWatcher() override {
        bus_.unregisterService(QString::fromLatin1(service));
        bus_.unregisterObject(QString::fromLatin1(path));
        QDBusConnection::disconnectFromBus(connectionName_);
    }

    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    // Whether the name and the object were taken.
    bool isRegistered() const { return registered_; }
    // The service names items registered, in order, repeats included.
    const QStringList& registrations() const { return registrations_; }
    // From now on, answer RegisterStatusNotifierItem with an error.
    void refuse() { refusing_ = true; }
    // Whether IsStatusNotifierHostRegistered answers true (a panel that draws items); true unless told.
    void setHostRegistered(bool registered) { hostRegistered_ = registered; }
    // A host registers: the property turns true and StatusNotifierHostRegistered goes out.
    void registerHost() {
        hostRegistered_ = true;
        bus_.send(QDBusMessage::createSignal(QString::fromLatin1(path), QString::fromLatin1(service),
                                             QStringLiteral("StatusNotifierHostRegistered")));
    }

    // The host drops an item, as GNOME's does when it cannot set the item up: StatusNotifierItemUnregistered
    // names it. The registrations recorded so far stay.
    void dropItem(const QString& item) {
        QDBusMessage signal =
            QDBusMessage::createSignal(QString::fromLatin1(path), QString::fromLatin1(service),
                                       QStringLiteral("StatusNotifierItemUnregistered"));
        signal.setArguments({item});
        bus_.send(signal);
    }

    QString introspect(const QString&) const override {
        return QStringLiteral(R"xml(  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
)xml");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        if (member == QStringLiteral("RegisterStatusNotifierItem") &&
            message.signature() == QStringLiteral("s")) {
            if (refusing_) {
                connection.send(
                    message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("refused")));
                return true;
            }
            const QString item = message.arguments().at(0).toString();
            registrations_.append(item);
            connection.send(message.createReply());
            QDBusMessage signal =
                QDBusMessage::createSignal(QString::fromLatin1(path), QString::fromLatin1(service),
                                           QStringLiteral("StatusNotifierItemRegistered"));
            signal.setArguments({item});
            connection.send(signal);
            return true;
        }
        if (member == QStringLiteral("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        if (member == QStringLiteral("Get") && message.signature() == QStringLiteral("ss")) {
            const QVariantMap values{
                {QStringLiteral("RegisteredStatusNotifierItems"), registrations_},
                {QStringLiteral("IsStatusNotifierHostRegistered"), hostRegistered_},
                {QStringLiteral("ProtocolVersion"), 0},
            };
            const QString name = message.arguments().at(1).toString();
            connection.send(values.contains(name)
                                ? message.createReply(QVariant::fromValue(QDBusVariant(values.value(name))))
                                : message.createErrorReply(QDBusError::UnknownProperty, name));
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        return true;
    }

private:
    QString connectionName_;
    QDBusConnection bus_;
    bool registered_ = false;
    bool refusing_ = false;
    bool hostRegistered_ = true;
    QStringList registrations_;
};

} // namespace tessary::test
