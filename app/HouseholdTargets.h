// HouseholdTargets: how the tray program and tessary-cli find their targets, from the speakers a discovery
// found or from one speaker's address alone.
//
// Threading: awaited from jobs on the main thread. Keeps no state; each call owns copies of its arguments.
#pragma once

#include "SonosKit/Discovery.h"
#include "SonosKit/HTTPTransport.h"
#include "SonosKit/SonosClient.h"
#include "core/Targets.h"
#include "platform/Task.h"

#include <QString>

#include <memory>
#include <vector>

namespace tessary {

// The first of `devices` is asked for the topology; when it has none to give (it fails, or lists no group),
// every device is a target of its own. No devices: no targets, and nothing is sent.
Task<std::vector<Target>> householdTargets(SonosClient client, std::vector<SonosDevice> devices);

// The speaker target at `ip`, without a discovery: the speaker's own topology says which group it is in and
// who coordinates it. When the topology does not list that address, the speaker's description (fetched
// through `descriptions`) names it, and failing that it stands alone under its address, with no id and no
// known coordinator id. Fails only when the topology request cannot reach the speaker or is cancelled.
Task<SonosResult<Target>> targetAtAddress(SonosClient client, std::shared_ptr<HTTPTransport> descriptions,
                                          QString ip);

} // namespace tessary
