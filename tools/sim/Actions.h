// The SOAP actions a simulated speaker understands, dispatched by (service, action) from one table, and what
// each does to the household: Play starts the transport, SetVolume clamps, an action the source does not
// allow is refused with 701, as on a real player.
//
// Threading: pure functions over a Household value; called on the simulator thread under the state lock.
#pragma once

#include "tools/sim/Household.h"
#include "tools/sim/Soap.h"

namespace tessary::sim {

// UPnP error codes players answer with.
namespace upnp {
inline constexpr int invalidAction = 401;
inline constexpr int invalidArgs = 402;
inline constexpr int transitionNotAvailable = 701;
inline constexpr int playModeNotSupported = 712;
inline constexpr int invalidInstanceId = 718;
} // namespace upnp

struct ActionOutcome {
    int upnpError = 0; // 0 when the action succeeded and `values` are its reply
    Arguments values;

    bool operator==(const ActionOutcome&) const = default;
};

ActionOutcome performAction(Household& household, SpeakerIndex speaker, Service service,
                            const QString& action, const Arguments& arguments, qint64 nowMs);

} // namespace tessary::sim
