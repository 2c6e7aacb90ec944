// The zone-group state a simulated player reports (ZoneGroupTopology GetZoneGroupState): every group with its
// coordinator and members, stereo pairs as two members of one room, home-theatre satellites nested in their
// room's member, zone bridges as invisible groups of their own, and the vanished players, in the form of the
// current firmware or of an older one.
//
// Threading: a pure function over a Household value; called on the simulator thread under the state lock.
#pragma once

#include "tools/sim/Household.h"

namespace tessary::sim {

// The document itself, unescaped; the reply escapes it into the ZoneGroupState element.
QString zoneGroupState(const Household& household);

} // namespace tessary::sim
