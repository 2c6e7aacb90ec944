// StatusItem: the program's one item in the desktop's status area. It exports org.kde.StatusNotifierItem
// at /StatusNotifierItem under a bus name of its own, registers it with org.kde.StatusNotifierWatcher once
// that name is its own (never for a name another connection holds), and registers again whenever the
// watcher's owner changes (the panel restarted) or the watcher drops the item while both are still on the
// bus (GNOME's host does when setting the item up fails; a new registration sets it up afresh). While no
// watcher is on the bus, or a watcher has no host that draws items (IsStatusNotifierHostRegistered false), it
// shows the desktop's own tray icon (QSystemTrayIcon) with the delegate's menu instead, and moves to the
// exported item once a watcher has registered it and a host is there (StatusNotifierHostRegistered).
//
// It turns the hosts' clicks and wheel into callbacks and knows nothing of the controller: a left click
// (Activate) calls onActivate while a play/pause is possible and otherwise answers an error, which makes
// Plasma open the menu; ContextMenu, SecondaryActivate and XAyatanaSecondaryActivate call onOpenMenu; Scroll
// reaches onScroll as the controller's delta (HostScroll); ProvideXdgActivationToken hands the host's token
// to onActivationToken, for the next window the program raises.
//
// Threading: the main thread, which must run a Qt event loop with a QApplication (the fallback shows a
// widget menu). Owned by the delegate for the program's lifetime; not copyable. The fallback menu belongs to
// the delegate and must outlive this object.
#pragma once

#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/JobScope.h"
#include "platform/Task.h"
#include "shell/StatusHost.h"
#include "shell/StatusItemProperties.h"

#include <QDBusConnection>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

class OrgKdeStatusNotifierWatcherInterface;

QT_BEGIN_NAMESPACE
class QDBusServiceWatcher;
class QObject;
class QMenu;
class QSystemTrayIcon;
QT_END_NAMESPACE

namespace tessary {

class DBusObject;
class StatusNotifierItemObject;

class StatusItem {
public:
    struct Callbacks {
        std::function<void()> onActivate;       // a left click while a play/pause is possible
        std::function<void(QPoint)> onOpenMenu; // where the host asks for the menu, in screen coordinates
        std::function<void(double)> onScroll;   // the controller's scroll delta
        // A host's activation token (Wayland), sent just before a click; empty tokens are not passed on.
        std::function<void(const QString&)> onActivationToken;
    };

    // The fallback's menu, filled by `fill` each time before it opens.
    struct FallbackMenu {
        QMenu* menu = nullptr;
        std::function<void(QMenu&)> fill;
    };

    // Where the item is shown now. Registering: a watcher is there and has not answered yet; nothing shows.
    // systemTray also while the watcher has the item but no host to draw it.
    enum class Presence { registering, statusNotifierItem, systemTray };

    static constexpr auto watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr auto objectPath = "/StatusNotifierItem";
    static constexpr auto interfaceName = "org.kde.StatusNotifierItem";
    // A watcher that drops the item is asked again after 1 s, then 2, 4, 8 and 16; after that it has
    // made its choice and the item stays dropped until the watcher restarts.
    static constexpr int maxReregistrations = 5;
    static constexpr Duration firstReregistrationDelay = std::chrono::seconds(1);

    // `instance` tells apart several items of one process (the name is org.kde.StatusNotifierItem-PID-N).
    // The registration with the watcher and the answers that wait for the bus run as jobs on `executor`.
    StatusItem(QDBusConnection bus, Executor& executor, StatusItemSetup setup, Callbacks callbacks,
               FallbackMenu fallbackMenu, int instance = 1);
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    // Shows `view`, announcing to the hosts what changed.
    void show(const StatusItemView& view);

    Presence presence() const { return presence_; }
    QString serviceName() const { return serviceName_; }
    // Whether the host that draws the item shows its label. Learned from the watcher's owner each time the
    // item registers; hidden until then, and with the tray icon, which has no label.
    LabelVisibility labelVisibility() const;
    // The fallback icon, while one has been made (the first time no watcher was there).
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }

private:
    friend class StatusNotifierItemObject;

    void watcherOwnerChanged(const QString& newOwner);
    void registerWithWatcher();
    void itemDropped(const QString& item);
    Task<void> registration(Duration delay = {});
    void learnHost();
    void hostRegistered();
    void useStatusNotifierItem();
    void useSystemTray();
    void updateTray();
    void trayClicked(int reason);

    QDBusConnection bus_;
    StatusItemSetup setup_;
    Callbacks callbacks_;
    FallbackMenu fallbackMenu_;
    QString serviceName_;
    StatusItemView view_;
    StatusItemProperties properties_;
    QList<IconImage> pixmap_; // properties_.iconPixmap in the bus's encoding
    Presence presence_ = Presence::registering;
    LabelVisibility hostLabel_ = LabelVisibility::hidden;
    bool registeredWithWatcher_ = false; // the current watcher accepted the item
    bool hostPresent_ = false;           // the current watcher has a host that draws items
    int drops_ = 0;                      // times the current watcher dropped the item
    std::unique_ptr<StatusNotifierItemObject> object_;
    std::unique_ptr<DBusObject> exported_;
    std::unique_ptr<OrgKdeStatusNotifierWatcherInterface> watcher_;
    std::unique_ptr<QDBusServiceWatcher> watcherWatch_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    // The registration with the current watcher, at most one: a new watcher ends the last one's, whose
    // answer may fail for a watcher that is gone. Declared last, so it ends before what it uses goes.
    JobScope registering_;
};

} // namespace tessary
