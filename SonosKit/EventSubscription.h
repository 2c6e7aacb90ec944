// EventSubscription: the subscriber side of UPnP eventing (GENA). A speaker told where to call back sends a
// NOTIFY there whenever a service's state changes; the subscription lasts the time the speaker grants and is
// renewed with its SID before then, and ended with UNSUBSCRIBE. Each operation is one exchange through an
// HTTPTransport, so it can be tested against a transport that answers from memory.
//
// Event URLs come from the speaker's device description where it names them (serviceType + eventSubURL of
// each service); a description that cannot be read, or does not name a service, leaves the standard path.
// Only paths on the speaker itself are taken: an absolute URL elsewhere would have us subscribe at another
// host.
//
// Threading: the operations are awaited from jobs on the main thread; the rest is pure.
#pragma once

#include "SonosKit/HTTPTransport.h"
#include "SonosKit/SonosError.h"
#include "SonosKit/SonosService.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace tessary {

struct EventSubscription {
    QString sid;      // "uuid:…", as the speaker named it
    Duration timeout; // what the speaker granted

    bool operator==(const EventSubscription&) const = default;
};

namespace GENA {

// What we ask for; speakers grant it or less.
inline constexpr Duration kRequestedTimeout = std::chrono::seconds(1800);
// A subscription that a speaker grants "infinite" is renewed as if it had granted what we asked for, and one
// granted absurdly briefly no more often than this.
inline constexpr Duration kShortestRenewal = std::chrono::seconds(15);
// The exchanges' own timeout: a subscription that takes longer is of no use to an "instant" update.
inline constexpr Duration kExchangeTimeout = std::chrono::seconds(3);

// Event paths by service type, as a description names them.
using EventPaths = std::map<QString, QString>;

// The event paths a device description names, at any depth (the speaker's services sit in its embedded
// devices). Paths not starting with "/" are dropped. Malformed XML keeps what was read before the error.
EventPaths eventPathsFromDescription(const QByteArray& description);

// The event URL of `service` at the speaker `ip`, port 1400: the description's path where `paths` names one,
// else the standard path. Absent when `ip` is not an IPv4 address.
std::optional<QUrl> eventURL(QStringView ip, SonosService service, const EventPaths& paths = {});

// Fetches and reads the speaker's description; empty (the standard paths) when that fails.
Task<EventPaths> fetchEventPaths(std::shared_ptr<HTTPTransport> transport, QString ip);

// "Second-1800" → 1800 s; "infinite" → kRequestedTimeout; absent for anything else, and for 0.
std::optional<Duration> parseTimeout(QByteArrayView value);

// When to renew a subscription granted `timeout`: at half of it, at least kShortestRenewal.
Duration renewalDelay(Duration timeout);

// SUBSCRIBE with CALLBACK, NT and TIMEOUT. A 2xx answer without a SID or readable TIMEOUT is `malformed`; any
// other status `http(status)`; a failed exchange `unreachable`.
Task<SonosResult<EventSubscription>> subscribe(std::shared_ptr<HTTPTransport> transport, QUrl eventURL,
                                               QUrl callback, Duration timeout = kRequestedTimeout);

// SUBSCRIBE with SID and TIMEOUT only. The speaker answers 412 for a SID it no longer holds.
Task<SonosResult<EventSubscription>> renew(std::shared_ptr<HTTPTransport> transport, QUrl eventURL,
                                           QString sid, Duration timeout = kRequestedTimeout);

// UNSUBSCRIBE with SID.
Task<SonosResult<void>> unsubscribe(std::shared_ptr<HTTPTransport> transport, QUrl eventURL, QString sid);

} // namespace GENA

} // namespace tessary
