// DBusObject: how each object the program serves on the session bus answers its callers, written once. The
// object's interfaces are adaptors generated from the checked-in descriptions in shell/interfaces, made
// children of a target QObject that holds the properties and methods under the interfaces' own names. This
// registers at one path and answers every call there:
//
// - org.freedesktop.DBus.Properties (Get, GetAll, Set) from the adaptors' declared properties, each read
//   through its typed getter, so every answer has every property in its declared type, from the first one on
//   (a value not yet set reads as its type's empty value). Their values are the target's dynamic properties,
//   which setProperties keeps. Set on a property an interface declares writable hands the value, in the
//   declared type (anything else is InvalidArgs), to the owner's write handler and changes nothing itself:
//   what the owner then publishes is the new value. Every other Set is PropertyReadOnly.
// - A method of an interface (of any of them when the caller names none) is called on its adaptor. A known
//   method called with other argument types is InvalidArgs: GNOME's host gives up on an item that answers
//   UnknownMethod, and falls back on any other error.
// - Introspect and Peer are QtDBus's, which lists the interfaces' descriptions given here.
//
// Signals go out through emitSignal: the object is a virtual one, so QtDBus relays no adaptor signals for it.
//
// Threading: the main thread, which runs a Qt event loop. Owned by the target's owner, declared after the
// target (it is destroyed first, and withdraws from the bus then); not copyable.
#pragma once

#include "platform/Executor.h"
#include "platform/JobScope.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QLatin1StringView>
#include <QList>
#include <QMetaProperty>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tessary {

class DBusObject final : public QDBusVirtualObject {
public:
    // `target` holds the generated adaptors as its children already; it must outlive this object.
    DBusObject(QDBusConnection bus, QString path, QObject& target);
    ~DBusObject() override;
    DBusObject(const DBusObject&) = delete;
    DBusObject& operator=(const DBusObject&) = delete;

    // Registers the object at its path; false (and nothing served) when the path is taken. Serving while
    // served changes nothing.
    bool serve();
    // Takes the object off the bus.
    void withdraw();
    bool isServed() const { return served_; }
    const QString& path() const { return path_; }

    // GetAll is answered only after a round trip to the bus daemon asking who owns `name`. GNOME's host asks
    // the bus the same right after its first GetAll, and drops what it read when the bus's answer comes in
    // after ours; the bus answers in order, so ours then comes second.
    void answerGetAllAfterTheBus(Executor& executor, QString name);

    // Sets the values the adaptors read, by the interfaces' property names. Announcing a change is the
    // caller's: each interface has its own signals for it.
    void setProperties(const QVariantMap& values);

    // Inside a method of the target or the write handler: answer the call with this error instead.
    void refuseCall(QDBusError::ErrorType type, const QString& message);

    // Called, inside the bus's dispatch, for each Set of a writable property with its name and value.
    using WriteHandler = std::function<void(const QString& name, const QVariant& value)>;
    void setWriteHandler(WriteHandler onWrite) { onWrite_ = std::move(onWrite); }

    void emitSignal(QLatin1StringView interface, const QString& name,
                    const QVariantList& arguments = {}) const;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    enum class CallOutcome { answered, wrongArguments, noSuchMethod };

    struct Interface {
        QString name;
        QObject* adaptor = nullptr;
        QString introspection;
    };

    const Interface* find(const QString& interface) const;
    QDBusMessage answerProperties(const QDBusMessage& message);
    QDBusMessage answerSet(const QDBusMessage& message, const QMetaProperty& property);
    CallOutcome call(QObject& adaptor, const QDBusMessage& message, const QDBusConnection& connection);
    static Task<void> answerAfterTheBus(DBusObject& self, QDBusMessage message, QDBusConnection connection);

    QDBusConnection bus_;
    QString path_;
    QObject& target_;
    QList<Interface> interfaces_;
    bool served_ = false;
    std::optional<std::pair<QDBusError::ErrorType, QString>> refusal_;
    WriteHandler onWrite_;
    QString ownName_;
    std::unique_ptr<JobScope> replies_; // GetAll answers waiting for the bus; declared last, ended first
};

} // namespace tessary
