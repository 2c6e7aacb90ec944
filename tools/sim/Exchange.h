// One HTTP exchange with a simulated speaker, decided without sockets: the request is logged, routed (device
// description, SOAP control, or nothing), the speaker's faults are applied, and the outcome is a Reply that
// the connection then delivers, whole or in the broken way a fault asks for.
//
// Threading: a pure function over the Household; called on the simulator thread under the state lock.
#pragma once

#include "tools/sim/Household.h"
#include "tools/sim/Http.h"
#include "tools/sim/RequestLog.h"

namespace tessary::sim {

// More than the 8 MiB a client accepts; streamed, never held in memory.
inline constexpr qint64 kOversizedBodyBytes = 9 * 1024 * 1024;

struct Reply {
    enum class Delivery {
        whole,
        truncated,   // Content-Length of the whole body, half of it sent, then the connection closes
        oversized,   // Content-Length `kOversizedBodyBytes`: the body, then blanks up to that length
        never,       // nothing is sent; the connection stays open
        closeAtOnce, // the connection closes without a byte
    };

    int status = 200;
    QByteArray contentType;
    QByteArray body;
    Delivery delivery = Delivery::whole;
    int delayMs = 0;
    QByteArray server;
    QByteArray location;  // the Location header of a redirect; none when empty
    HeaderFields headers; // further header fields (SID and TIMEOUT of a subscription)

    bool operator==(const Reply&) const = default;
};

struct Exchange {
    Reply reply;
    LoggedRequest logged;
};

Exchange exchange(Household& household, SpeakerIndex speaker, const QString& address,
                  const HttpRequest& request, qint64 nowMs);

// The answer to a request that could not be read at all; such a request is not logged.
Reply badRequestReply(const Speaker& speaker, int status);

} // namespace tessary::sim
