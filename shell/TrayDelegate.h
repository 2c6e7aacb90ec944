// TrayDelegate: the glue between the controller and the desktop. It makes the status item, its menu over
// D-Bus (and the widget menu for desktops without a status-notifier host), the media keys and the network
// monitor, binds their callbacks to the controller, and redraws them whenever the controller publishes a
// change; where the host shows no label, the controller's failure messages also go out as desktop
// notifications. A left click plays or pauses when the controller's feed says it can; otherwise it is the
// menu.
// Everything the user does goes to the controller as one call; nothing here decides anything about the
// speakers.
//
// Threading: main thread, with a running QApplication. Ownership: made once by the program's entry after
// the controller, destroyed before it; not copyable.
#pragma once

#include "app/AppModel.h"
#include "shell/Artwork.h"
#include "shell/DBusMenuExporter.h"
#include "shell/FailureNotifications.h"
#include "shell/MediaKeys.h"
#include "shell/NetworkMonitor.h"
#include "shell/StatusItem.h"

#include <QColor>
#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QMenu>

#include <functional>
#include <memory>
#include <optional>

namespace tessary {

class TrayDelegate {
public:
    // Where the menu is exported, beside the status item.
    static constexpr auto menuPath = "/MenuBar";

    // `onActivationToken` receives the tokens hosts hand over before a click, for the next window raised.
    // The shell's own jobs (the status item's registration, the network monitor's quiet period) run on
    // `executor`, the controller's.
    TrayDelegate(AppModel& model, Executor& executor, QDBusConnection bus,
                 std::function<void(const QString&)> onActivationToken = {});
    ~TrayDelegate();
    TrayDelegate(const TrayDelegate&) = delete;
    TrayDelegate& operator=(const TrayDelegate&) = delete;

    // Shows the item, starts the controller and watches the network.
    void launch();

    // What the status item shows for the controller's current state.
    StatusItemView view();
    const StatusItem& statusItem() const { return *statusItem_; }
    const MediaKeys& mediaKeys() const { return mediaKeys_; }

private:
    StatusItemView view(const StatusFeed& feed);
    void leftClicked();
    void openMenu(QPoint where);
    void refreshStatusItem();
    FavoriteIconSource favoriteIcons();

    AppModel& model_;
    Executor& executor_;
    QDBusConnection bus_;
    std::function<void(const QString&)> onActivationToken_;
    // The widget menu: the fallback icon's, and the one a host's ContextMenu call pops up.
    QMenu menu_;
    FavoriteImages favoriteImages_;
    DBusMenuExporter exportedMenu_;
    MediaKeys mediaKeys_;
    FailureNotifications notifications_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<NetworkMonitor> networkMonitor_;

    struct DrawnIcon {
        StatusIcon icon;
        QColor colour;
        QList<QImage> images;
    };
    std::optional<DrawnIcon> drawn_;
    // The media-keys setting last acted on: the player is switched only when it changes, so a name that
    // another program holds is not asked for (and logged) on every publish.
    std::optional<bool> mediaKeysWanted_;
};

} // namespace tessary
