/*
 * Finds targets for the command line either from a remembered household or by discovery, and
 * writes the household file after each discovery. findTarget, when memory is recallFirst, asks
 * recallTopology for a topology from the stored devices, builds targets from it and falls back to
 * discoverTargets. discoverDevices and discoverTargets both call remember, which serialises
 * devices, targets and the clock's wall time into the file. recallTopology walks the remembered
 * devices in order under a time budget and accepts a topology only when it confirms the speaker is
 * still itself.
 */
#include "app/TargetFinder.h"

#include "app/HouseholdTargets.h"
#include "platform/Log.h"
#include "platform/PrivateFile.h"

#include <QUrl>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

TargetFinder::TargetFinder(Parts parts) : parts_(std::move(parts)) {}

QString TargetFinder::standardFilePath() {
    return cacheHome() + u"/tessary/household.json"_s;
}

std::optional<RememberedHousehold> TargetFinder::load(const QString& filePath) {
    // Any read failure, including one over kMaxRememberedHouseholdSize, gives absent, the same as
    // no file.
    const auto bytes = readOwnRegularFile(filePath, kMaxRememberedHouseholdSize);
    if (!bytes) {
        return std::nullopt;
    }
    return parseHousehold(*bytes);
}

Task<std::vector<SonosDevice>> TargetFinder::discoverDevices() {
    auto devices = co_await parts_.discover();
    // No topology request here: targets are built from the devices alone, unlike discoverTargets.
    remember(devices, buildTargets(devices, std::nullopt));
    co_return devices;
}

Task<std::vector<Target>> TargetFinder::discoverTargets() {
    auto devices = co_await parts_.discover();
    auto targets = co_await householdTargets(parts_.client, devices);
    remember(devices, targets);
    co_return targets;
}

Task<NameLookup<Target>> TargetFinder::findTarget(QString name) {
    if (parts_.memory == HouseholdMemory::recallFirst) {
        // A household with no devices leaves nothing to probe, so it goes straight to the search.
        if (auto household = load(parts_.filePath); household && !household->devices.empty()) {
            const auto topology =
                co_await recallTopology(parts_.probe, parts_.descriptions, std::move(household->devices));
            if (topology) {
                // Built from the topology alone, with no discovered devices.
                auto found = lookUpName(buildTargets({}, *topology), name, &Target::id, &Target::label);
                // A name that several targets share is found, and a search would find the same topology.
                if (found || found.error().ambiguous()) {
                    co_return found;
                }
            }
        }
    }
    // Reached when memory is not recallFirst, the file is unusable, no speaker confirmed itself,
    // or the remembered topology lacks the name.
    const auto targets = co_await discoverTargets();
    co_return lookUpName(targets, name, &Target::id, &Target::label);
}

void TargetFinder::remember(const std::vector<SonosDevice>& devices, const std::vector<Target>& targets) {
    // A search that found nothing says more about this moment's network than about the household.
    if (parts_.memory == HouseholdMemory::off || devices.empty()) {
        return;
    }
    // Stamps the household with clock->wallNow(), so clock must be set whenever memory is not off,
    // searchAlways included.
    const auto bytes = serialiseHousehold(rememberHousehold(devices, targets, parts_.clock->wallNow()));
    QString error;
    // A failed write is only logged; callers get their devices or targets all the same.
    if (!writePrivateFile(parts_.filePath, bytes, &error)) {
        Log::discovery().error("cannot remember the household in %{public}s: %{public}s", parts_.filePath,
                               error);
    }
}

Task<std::optional<Topology>> recallTopology(SonosClient probe, std::shared_ptr<HTTPTransport> descriptions,
                                             std::vector<RememberedDevice> devices, Duration budget) {
    const Executor& executor = co_await currentExecutor();
    const Instant start = executor.now();
    for (const auto& device : devices) {
        // Checked only before each probe, so one started just before the budget runs out runs to
        // its own timeout: with a 2 s budget, a probe started at 1.9 s still finishes.
        if (executor.now() - start >= budget) {
            break;
        }
        const auto ip = device.ip();
        const auto topology = co_await probe.topology(ip);
        if (!topology) {
            // Cancellation ends the whole recall; any other error moves on to the next device.
            if (topology.error().isCancelled()) {
                co_return std::nullopt;
            }
            continue;
        }
        // A topology with no groups cannot confirm who answered.
        if (topology.value().groups.isEmpty()) {
            continue;
        }
        const auto& groups = topology.value().groups;
        const bool listed = std::any_of(groups.begin(), groups.end(), [&](const ZoneGroup& group) {
            return std::any_of(group.members.begin(), group.members.end(), [&](const ZoneMember& member) {
                // Both the remembered address and the remembered UUID must match the same member.
                return member.ip == ip && member.uuid == device.uuid;
            });
        });
        if (listed) {
            co_return topology.value();
        }
        // Listed under another UUID at this address: another speaker lives here now.
        const bool otherHere = std::any_of(groups.begin(), groups.end(), [&](const ZoneGroup& group) {
            return std::any_of(group.members.begin(), group.members.end(),
                               [&](const ZoneMember& member) { return member.ip == ip; });
        });
        if (otherHere) {
            continue;
        }
        // Only for a speaker absent from the topology: its description, fetched from the
        // remembered location, must name the same UUID.
        const auto described = co_await Discovery::fetchDevice(QUrl(device.location), descriptions);
        if (described && bareUUID(described->udn) == device.uuid) {
            co_return topology.value();
        }
    }
    // Absent when no device confirmed itself before the list or the budget ran out.
    co_return std::nullopt;
}

} // namespace tessary
