/*
 * Builds targets for the tray program and tessary-cli. The household path asks only the first
 * device for the topology and lets buildTargets turn devices plus that topology into targets.
 * targetAtAddress tries, in order, the speaker's own topology, its device description, and finally
 * a bare target named by its address.
 */
#include "app/HouseholdTargets.h"

#include <QUrl>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

Task<HouseholdTopology> readHouseholdTopology(SonosClient client, std::vector<SonosDevice> devices) {
    // No devices: an empty result with no failure, and no request is sent.
    if (devices.empty()) {
        co_return HouseholdTopology{};
    }
    auto answer = co_await client.topology(devices.front().ip);
    if (!answer) {
        co_return HouseholdTopology{.topology = std::nullopt, .failure = answer.error()};
    }
    // An empty topology counts as none but is not a failure, so the caller logs nothing.
    if (answer.value().groups.isEmpty()) {
        co_return HouseholdTopology{};
    }
    co_return HouseholdTopology{.topology = std::move(answer).value(), .failure = std::nullopt};
}

std::vector<Target> householdTargets(const std::vector<SonosDevice>& devices, const HouseholdTopology& read) {
    return buildTargets(devices, read.topology);
}

Task<std::vector<Target>> householdTargets(SonosClient client, std::vector<SonosDevice> devices) {
    const auto read = co_await readHouseholdTopology(client, devices);
    co_return householdTargets(devices, read);
}

// A speaker that answers but refuses or garbles the topology can still describe itself; one that cannot be
// reached will not answer the description either.
Task<SonosResult<Target>> targetAtAddress(SonosClient client, std::shared_ptr<HTTPTransport> descriptions,
                                          QString ip) {
    const auto topology = co_await client.topology(ip);
    // Only an unreachable speaker or a cancellation fails; any other error falls through to the
    // description.
    if (!topology &&
        (topology.error().isCancelled() || topology.error().error().kind == SonosError::Kind::unreachable)) {
        co_return Failure{topology.error()};
    }
    // A failed topology gives no targets, so both searches below miss and the description decides.
    const auto targets = topology ? buildTargets({}, topology.value()) : std::vector<Target>{};
    const auto atAddress = std::find_if(targets.begin(), targets.end(), [&](const Target& target) {
        return target.kind == TargetKind::speaker && target.ip == ip;
    });
    if (atAddress != targets.end()) {
        co_return *atAddress;
    }
    // The description is read from the speaker's HTTP server on port 1400 at the given address.
    const QUrl description(u"http://%1:1400/xml/device_description.xml"_s.arg(ip));
    const auto device = co_await Discovery::fetchDevice(description, std::move(descriptions));
    if (!device) {
        // No id: nothing names the speaker; no coordinator id: nothing says who leads its group.
        co_return Target{.id = QString(),
                         .kind = TargetKind::speaker,
                         .label = ip,
                         .ip = ip,
                         .coordinatorIP = ip,
                         .coordinatorUUID = QString(),
                         .memberIPs = {ip}};
    }
    // The topology may list the speaker under another of its addresses.
    const auto id = u"speaker:"_s + bareUUID(device->udn);
    // The UDN gives the speaker's id, matched against the topology's targets in case the topology
    // lists it under another address.
    const auto sameSpeaker =
        std::find_if(targets.begin(), targets.end(), [&](const Target& target) { return target.id == id; });
    if (sameSpeaker != targets.end()) {
        co_return *sameSpeaker;
    }
    // With one device and no topology, buildTargets yields that device as its own target, so
    // front() is it.
    co_return buildTargets({*device}, std::nullopt).front();
}

} // namespace tessary
