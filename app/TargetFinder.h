// TargetFinder: how tessary-cli finds the target a person named by its id or label, and what it remembers
// for next time. After every discovery that found speakers the household is written to the household file
// ($XDG_CACHE_HOME/tessary/household.json); a name is then first looked up in the topology of a remembered
// speaker that still answers at its address as itself, one speaker at a time with a short timeout, and the
// full discovery runs only when none answers or the name is not in that topology. So a warm run costs one
// request instead of the two-second search, and a speaker that moved costs one search, as before.
//
// A household file that is missing, unreadable, corrupt, of another version, not a regular file, too large
// or another user's is never read: it counts as no file, and the next discovery replaces it. Writing it is
// best effort: a failure is logged (category "discovery") and changes nothing else.
//
// Threading: awaited from jobs on the main thread. Owned by its front end for one run; not copyable.
#pragma once

#include "SonosKit/Discovery.h"
#include "SonosKit/HTTPTransport.h"
#include "SonosKit/SonosClient.h"
#include "core/NameLookup.h"
#include "core/RememberedHousehold.h"
#include "core/Targets.h"
#include "platform/Executor.h"
#include "platform/Task.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessary {

// Whether the household file is read before a search, written after one, or neither.
enum class HouseholdMemory { recallFirst, searchAlways, off };

class TargetFinder {
public:
    // No new speaker is asked once this much has passed: away from home none of them answers, and the search
    // that follows should not wait behind every one in turn.
    static constexpr Duration probeBudget = std::chrono::seconds(2);

    struct Parts {
        SonosClient client;                          // topology after a search
        SonosClient probe;                           // asks remembered speakers: Timeouts::probe
        std::shared_ptr<HTTPTransport> descriptions; // a remembered speaker's description
        std::function<Task<std::vector<SonosDevice>>()> discover;
        const Executor* clock = nullptr; // when a speaker was seen
        QString filePath;                // the household file
        HouseholdMemory memory = HouseholdMemory::recallFirst;
    };

    explicit TargetFinder(Parts parts);
    TargetFinder(const TargetFinder&) = delete;
    TargetFinder& operator=(const TargetFinder&) = delete;

    // $XDG_CACHE_HOME/tessary/household.json, or ~/.cache/tessary/household.json.
    static QString standardFilePath();

    // The search, remembered unless the memory is off.
    Task<std::vector<SonosDevice>> discoverDevices();
    // The search and the household's targets (householdTargets), remembered unless the memory is off.
    Task<std::vector<Target>> discoverTargets();
    // The target with that id, else that exact label: from a remembered speaker's topology when one answers
    // and has the name, else from a search.
    Task<NameLookup<Target>> findTarget(QString name);

    // The household file as it is now; absent when it is unusable (never an error).
    static std::optional<RememberedHousehold> load(const QString& filePath);

private:
    void remember(const std::vector<SonosDevice>& devices, const std::vector<Target>& targets);

    Parts parts_;
};

// The topology of the first remembered speaker that answers with at least one group and is still itself:
// the topology lists its UUID at the address it was remembered at, or, for one the topology does not list
// (a Boost, the hidden half of a pair), its description names it. One speaker at a time, in the household's
// order, and none started once `budget` has passed since the first. Absent when none does; cancellation ends
// the search with absent too.
Task<std::optional<Topology>> recallTopology(SonosClient probe, std::shared_ptr<HTTPTransport> descriptions,
                                             std::vector<RememberedDevice> devices,
                                             Duration budget = TargetFinder::probeBudget);

} // namespace tessary
