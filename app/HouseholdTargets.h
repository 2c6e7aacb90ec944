// HouseholdTargets: how the tray program and tessary-cli find their targets, from the speakers a discovery
// found or from one speaker's address alone.
//
// Threading: awaited from jobs on the main thread. Keeps no state; each call owns copies of its arguments.
#pragma once

#include "SonosKit/Discovery.h"
#include "SonosKit/HTTPTransport.h"
#include "SonosKit/SonosClient.h"
#include "SonosKit/SonosError.h"
#include "SonosKit/Topology.h"
#include "core/Targets.h"
#include "platform/Task.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tessary {

// What the household's topology read gave. Only the first device is asked: discovery sorts them, so the same
// one answers each time, and a household that lets one speaker down is better shown as single speakers than
// not at all.
struct HouseholdTopology {
    std::optional<Topology> topology;    // absent: no device, the request failed, or it listed no group
    std::optional<SonosFailure> failure; // why the request failed, for the caller's log
};
Task<HouseholdTopology> readHouseholdTopology(SonosClient client, std::vector<SonosDevice> devices);

// The targets the read gives: without a topology every device is a target of its own.
std::vector<Target> householdTargets(const std::vector<SonosDevice>& devices, const HouseholdTopology& read);

// Both at once. No devices: no targets, and nothing is sent.
Task<std::vector<Target>> householdTargets(SonosClient client, std::vector<SonosDevice> devices);

// The speaker target at `ip`, without a discovery: the speaker's own topology says which group it is in and
// who coordinates it. When the topology does not list that address, the speaker's description (fetched
// through `descriptions`) names it, and failing that it stands alone under its address, with no id and no
// known coordinator id. Fails only when the topology request cannot reach the speaker or is cancelled.
Task<SonosResult<Target>> targetAtAddress(SonosClient client, std::shared_ptr<HTTPTransport> descriptions,
                                          QString ip);

} // namespace tessary
