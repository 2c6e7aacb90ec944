// FailureNotifications: the controller's failure messages ("Couldn't reach Office", "Not available right
// now", "Couldn't change login item") also as desktop notifications (org.freedesktop.Notifications), for
// hosts that show no text beside the icon, where the message would otherwise go unseen. The controller
// decides which messages exist and how long they show; this decides only whether one also goes out as a
// notification: each message once, never on a host that shows the label, replacing our previous notification
// and expiring when the message leaves the title. The volume display is no message and never goes out.
//
// Threading: main thread, with a Qt event loop for the daemon's replies. Owned by the delegate; not copyable.
#pragma once

#include "core/ControllerState.h"
#include "platform/Clock.h"
#include "shell/StatusHost.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace tessary {

// Whether `message` goes out as a notification: it is there, differs from the last message seen, and the host
// shows no label.
bool notifiesMessage(const std::optional<TransientMessage>& message,
                     const std::optional<TransientMessage>& lastSeen, LabelVisibility label);

class FailureNotifications {
public:
    static constexpr auto service = "org.freedesktop.Notifications";
    static constexpr auto path = "/org/freedesktop/Notifications";
    // The application name the daemon shows and groups by.
    static constexpr auto applicationName = "Tessary2";

    // `appIcon` is the icon name the daemon looks up in the theme.
    FailureNotifications(QDBusConnection bus, QString appIcon);
    FailureNotifications(const FailureNotifications&) = delete;
    FailureNotifications& operator=(const FailureNotifications&) = delete;

    // On every redraw: the controller's transient message, whether the host shows it, and how long a message
    // stays in the title.
    void update(const std::optional<TransientMessage>& message, LabelVisibility label, Duration shownFor);

    // The daemon's id of our latest notification; 0 before the first answer.
    std::uint32_t notificationID() const { return notificationID_; }

private:
    QDBusConnection bus_;
    QString appIcon_;
    std::optional<TransientMessage> lastSeen_;
    std::uint32_t notificationID_ = 0;
    // Only the answer to the latest Notify counts, so that an id never goes back to an older notification.
    int sent_ = 0;
    // Parent of the pending replies: destroyed with this object, so no answer arrives after it.
    QObject replies_;
};

} // namespace tessary
