// The event side of a simulated speaker (UPnP eventing, GENA), decided without sockets: SUBSCRIBE, renewal
// and UNSUBSCRIBE at each service's event path answer and change the speaker's subscriptions; after anything
// that may have changed the household, `dueEvents` compares each subscription's current event body with the
// one it last sent and says which NOTIFYs go out (the first one at once after subscribing, as players do).
// The simulator then delivers them from the speaker's address.
//
// Bodies hold the service's state as its Get actions report it (transport, media, track; volume and mute;
// group volume and mute; the zone-group state), in a LastChange the way players write it; the play position
// is left out, as players leave it out of their events too.
//
// Threading: pure functions over a Household value; called on the simulator thread under the state lock.
#pragma once

#include "tools/sim/Exchange.h"
#include "tools/sim/Household.h"
#include "tools/sim/Http.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tessary::sim {

// The service whose event path `path` is; absent for any other path.
std::optional<Service> serviceAtEventPath(const QString& path);
QString eventPathOf(Service service);

// SUBSCRIBE (new or renewal) or UNSUBSCRIBE at the event path of `service`. Statuses as a player answers:
// 200 with SID and TIMEOUT; 400 for SID together with CALLBACK or NT, or a CALLBACK without a URL; 412 for an
// unknown SID, an NT other than "upnp:event", or neither SID nor CALLBACK; 405 for another method.
Reply subscriptionReply(Household& household, SpeakerIndex speaker, Service service,
                        const HttpRequest& request, qint64 nowMs);

struct Notification {
    QString from;        // the speaker's address the event leaves from
    QByteArray callback; // the URL it goes to
    QString sid;
    quint32 seq = 0;
    QByteArray body;
    int delayMs = 0;
    int answerTimeoutMs = 0;

    bool operator==(const Notification&) const = default;
};

// Drops expired subscriptions and returns the events due now, advancing each one's SEQ and last body. An
// event of a speaker whose events are never sent is counted as sent but not returned.
std::vector<Notification> dueEvents(Household& household, qint64 nowMs);

// The NOTIFY request of one event, as a player writes it.
QByteArray notifyRequest(const Notification& notification, const QByteArray& host, const QByteArray& path);

} // namespace tessary::sim
