/*
 * Decides on each redraw whether the controller's transient message also goes out as a desktop
 * notification, and sends it with an asynchronous Notify call. The daemon's reply carries an id,
 * which is kept so that the next notification replaces this one. Each message is marked as seen
 * before the bus is checked, so it is offered once even when it cannot be sent. Replies are
 * parented to replies_, and a ticket counter makes only the newest reply's id count.
 */
#include "shell/FailureNotifications.h"

#include "platform/Log.h"
#include "tessary/Version.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

bool notifiesMessage(const std::optional<TransientMessage>& message,
                     const std::optional<TransientMessage>& lastSeen, LabelVisibility label) {
    return message && message != lastSeen && label == LabelVisibility::hidden;
}

FailureNotifications::FailureNotifications(QDBusConnection bus, QString appIcon)
    : bus_(std::move(bus)), appIcon_(std::move(appIcon)) {}

void FailureNotifications::update(const std::optional<TransientMessage>& message, LabelVisibility label,
                                  Duration shownFor) {
    const bool notify = notifiesMessage(message, lastSeen_, label);
    // A message seen while the label showed it stays seen: it must not pop up later when the host changes.
    if (message) {
        lastSeen_ = message;
    }
    // The message is already marked as seen here, so one shown while the bus was down is not sent
    // once the bus comes back.
    if (!notify || !bus_.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(service), u"Notify"_s);
    const QVariantMap hints{{u"desktop-entry"_s, QString::fromLatin1(kApplicationId)}};
    // Notify's arguments in order: application name, the id to replace (0 before the first answer,
    // which asks for a new notification), icon, summary, empty body, no actions, hints, and expiry
    // in ms (a shownFor of 4 s gives 4000).
    call.setArguments({QString::fromLatin1(applicationName), uint(notificationID_), appIcon_, message->text,
                       QString(), QStringList(), hints,
                       int(std::chrono::duration_cast<std::chrono::milliseconds>(shownFor).count())});
    // If tickets 1 and 2 are both pending and the reply to 1 arrives last, sent_ is already 2, so
    // the older id is dropped.
    const int ticket = ++sent_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), &replies_);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, &replies_,
                     [this, ticket](QDBusPendingCallWatcher* finished) {
                         // The watcher is inside its own finished signal, so it is deleted later
                         // rather than at once.
                         finished->deleteLater();
                         const QDBusPendingReply<uint> reply = *finished;
                         if (reply.isError()) {
                             Log::scroll().info("no desktop notification: %{public}s",
                                                reply.error().message());
                         } else if (ticket == sent_) {
                             notificationID_ = reply.value();
                         }
                     });
}

} // namespace tessary
