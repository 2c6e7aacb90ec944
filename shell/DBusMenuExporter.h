// Exports the status menu as com.canonical.dbusmenu (version 3) at one object path, the way panel hosts read
// it. The layout is rebuilt from fresh entries when a host is about to show the menu and when the delegate
// says the model changed; a change of shape is announced with LayoutUpdated (revision increasing), a change
// of check marks, enabled states or texts alone with ItemsPropertiesUpdated, and a rebuild that changes
// nothing sends nothing. Lines are numbered by DBusMenuIds: one that stays in place keeps its id. A click on
// a line of the current layout goes to onAction; any other id, a stale one included, is ignored.
//
// Main thread only. Owned by the delegate; registers its object on construction and unregisters it when
// destroyed. The member names in D-Bus spelling are the interface's own: the adaptor generated from
// shell/interfaces/com.canonical.dbusmenu.xml calls them, and DBusObject answers the bus for it.
#pragma once

#include "shell/DBusMenuLayout.h"
#include "shell/DBusMenuTypes.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace tessary {

class DBusObject;

class DBusMenuExporter : public QObject {
    Q_OBJECT

public:
    using EntriesProvider = std::function<std::vector<MenuEntry>()>;
    using ActionHandler = std::function<void(const MenuAction&)>;

    // `iconThemePath`: folders holding an icon theme with our icons, for hosts that look there for the
    // favorites' icon names.
    DBusMenuExporter(QDBusConnection connection, QString path, EntriesProvider entries,
                     ActionHandler onAction, FavoriteIconSource favoriteIcon, QStringList iconThemePath = {},
                     QObject* parent = nullptr);
    ~DBusMenuExporter() override;
    DBusMenuExporter(const DBusMenuExporter&) = delete;
    DBusMenuExporter& operator=(const DBusMenuExporter&) = delete;

    // False when the path was taken on the connection.
    bool isRegistered() const;
    const QString& path() const { return path_; }
    // The model behind the entries changed: rebuild now, since some hosts open from the layout they cached.
    void modelChanged();

public Q_SLOTS:
    // Lists spelled out rather than by their aliases, as the generated adaptor declares them.
    // NOLINTBEGIN(readability-identifier-naming)
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   tessary::DBusMenuLayoutItem& layout);
    QList<tessary::DBusMenuItem> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const QList<tessary::DBusMenuEvent>& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

Q_SIGNALS:
    void LayoutUpdated(uint revision, int parent);
    void ItemsPropertiesUpdated(const QList<tessary::DBusMenuItem>& updatedProps,
                                const QList<tessary::DBusMenuItemKeys>& removedProps);
    // NOLINTEND(readability-identifier-naming)

private:
    static constexpr uint protocolVersion = 3;

    // Each kind's icon, as the source gives it now.
    using KindIcons = std::array<FavoriteIcon, kAllFavoriteKinds.size()>;
    // The same icons as the bus carries them.
    using BusIcons = std::array<DBusMenuIcon, kAllFavoriteKinds.size()>;

    KindIcons kindIcons() const;
    // `icons` for the bus: one PNG per distinct image, those of builtIcons_ taken from busIcons_ unencoded.
    BusIcons busIconsFor(const KindIcons& icons) const;
    // A source that reads `icons`, which must outlive it.
    static DBusMenuIconSource iconsFrom(const BusIcons& icons);
    void rebuild();
    // Performs a click on `id` when it is a clickable line of the current layout; false when it is unknown.
    bool click(int id, const QString& eventId);

    QDBusConnection connection_;
    QString path_;
    EntriesProvider entries_;
    ActionHandler onAction_;
    FavoriteIconSource favoriteIcon_;
    QStringList iconThemePath_;
    DBusMenuIds ids_;
    // What layout_ was built from: the same entries with the same icons make the same layout, so a publish
    // that changed nothing stops at comparing them.
    std::vector<MenuEntry> builtEntries_;
    KindIcons builtIcons_;
    BusIcons busIcons_;
    DBusMenuLayout layout_;
    uint revision_ = 1;
    std::unique_ptr<DBusObject> exported_;
};

} // namespace tessary
