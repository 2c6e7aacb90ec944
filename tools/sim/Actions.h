// The SOAP actions a simulated speaker understands, dispatched by (service, action) from one table, and what
// each does to the household, as on a real player: Play starts the group's transport, SetVolume clamps, an
// action the source does not allow is refused with 701, a group member refuses transport actions with 800
// and follows its coordinator, the queue fills and empties, SetAVTransportURI switches the source or joins a
// group, GetZoneGroupState and the Browse of the favorites describe the household.
//
// Threading: pure functions over a Household value; called on the simulator thread under the state lock.
#pragma once

#include "tools/sim/Household.h"
#include "tools/sim/Soap.h"

namespace tessary::sim {

// UPnP error codes players answer with.
namespace upnp {
inline constexpr int kInvalidAction = 401;
inline constexpr int kInvalidArgs = 402;
inline constexpr int kActionFailed = 501;
inline constexpr int kTransitionNotAvailable = 701;
inline constexpr int kNoSuchObject = 701; // ContentDirectory's meaning of the code
inline constexpr int kSeekModeNotSupported = 710;
inline constexpr int kIllegalSeekTarget = 711;
inline constexpr int kPlayModeNotSupported = 712;
inline constexpr int kIllegalMimeType = 714;
inline constexpr int kInvalidInstanceId = 718;
inline constexpr int kNotCoordinator = 800;
} // namespace upnp

struct ActionOutcome {
    int upnpError = 0; // 0 when the action succeeded and `values` are its reply
    Arguments values;

    bool operator==(const ActionOutcome&) const = default;
};

ActionOutcome performAction(Household& household, SpeakerIndex speaker, Service service,
                            const QString& action, const Arguments& arguments, qint64 nowMs);

} // namespace tessary::sim
