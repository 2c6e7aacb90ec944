// The com.canonical.dbusmenu wire types, streamed with QDBusArgument exactly as hosts read them. Both
// directions are here: the exporter writes them and a test host reads them back. Plain values; call
// registerDBusMenuTypes() before a connection carries one.
#pragma once

#include "shell/DBusMenuLayout.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tessary {

// (ia{sv}av): an item, its properties and its children, each child wrapped in a variant.
struct DBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};

// (ia{sv}): an item's properties without its children.
struct DBusMenuItem {
    int id = 0;
    QVariantMap properties;
};

// (ias): names of an item's properties that went back to their defaults.
struct DBusMenuItemKeys {
    int id = 0;
    QStringList names;
};

// (isvu): one event of EventGroup.
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

using DBusMenuItemList = QList<DBusMenuItem>;
using DBusMenuItemKeysList = QList<DBusMenuItemKeys>;
using DBusMenuEventList = QList<DBusMenuEvent>;
// aas: a shortcut as a list of key combinations, each a list of modifiers and a key.
using DBusMenuShortcut = QList<QStringList>;

void registerDBusMenuTypes();

DBusMenuLayoutItem toDBusMenuLayoutItem(const DBusMenuNode& node);

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

} // namespace tessary

Q_DECLARE_METATYPE(tessary::DBusMenuLayoutItem)
Q_DECLARE_METATYPE(tessary::DBusMenuItem)
Q_DECLARE_METATYPE(tessary::DBusMenuItemKeys)
Q_DECLARE_METATYPE(tessary::DBusMenuEvent)
