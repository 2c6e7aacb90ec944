// How targets are found: from the speakers of a discovery, and from one speaker's address with its two
// fallbacks, against a household in memory.
#include "app/HouseholdTargets.h"

#include "tests/app/MemoryHousehold.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

using test::MemoryHousehold;

// Both names refer to the shared addresses, so the group strings built in MemoryHousehold and the
// rows here always agree on where Kitchen and Den are.
const QString& kKitchen = test::kKitchenIP;
const QString& kDen = test::kDenIP;
// Office has no shared constant, so kOfficeAlone below builds Office's one-speaker group from this
// address.
const QString kOffice = u"10.0.0.4"_s; // alone

QString member(const QString& uuid, const QString& room, const QString& ip) {
    return test::zoneGroupMember(uuid, room, ip);
}

// An empty groups string yields a topology that lists no groups; the last row of the first test
// relies on that.
QString zoneGroupState(const QString& groups) {
    return MemoryHousehold::zoneGroupState(groups);
}

const QString& kKitchenAndDen = test::kKitchenAndDenGroup;
// A group that RINCON_O leads alone. In the second row its speaker is expected after the Kitchen
// group's entries, and no group id is expected for it.
const QString kOfficeAlone = uR"(<ZoneGroup Coordinator="RINCON_O" ID="RINCON_O:2">)"_s +
                             member(u"RINCON_O"_s, u"Office"_s, kOffice) + u"</ZoneGroup>"_s;

QByteArray description(const char* udn, const char* room) {
    return test::deviceDescription(udn, room);
}

// Keeps the ids in the order returned, so each row checks order as well as content.
QStringList ids(const std::vector<Target>& targets) {
    QStringList list;
    for (const auto& target : targets) {
        list << target.id;
    }
    return list;
}

TEST(HouseholdTargets, TheFirstSpeakerFoundGivesTheTopologyElseEverySpeakerStandsAlone) {
    // Office comes first, so the topology is asked of Office only; Kitchen's address is never sent
    // anything in any row.
    const std::vector<SonosDevice> devices = {{u"uuid:RINCON_O"_s, u"Office"_s, kOffice},
                                              {u"uuid:RINCON_K"_s, u"Kitchen"_s, kKitchen}};
    struct Row {
        const char* name;
        std::vector<SonosDevice> devices;
        std::optional<QString> topology; // the answer of GetZoneGroupState; absent: refused
        QStringList ids;
        QStringList sent;
    };
    // The first row has a topology answer ready, yet expects nothing sent. With no devices, no
    // request is made. The second row expects Den and Kitchen as speakers, then the Kitchen group,
    // then Office as a lone speaker.
    const Row rows[] = {
        {"no speakers: nothing asked", {}, zoneGroupState(kKitchenAndDen), {}, {}},
        {"the topology's groups",
         devices,
         zoneGroupState(kKitchenAndDen + kOfficeAlone),
         {u"speaker:RINCON_D"_s, u"speaker:RINCON_K"_s, u"group:RINCON_K"_s, u"speaker:RINCON_O"_s},
         {kOffice + u" GetZoneGroupState"_s}},
        {"a refused topology",
         devices,
         std::nullopt,
         {u"speaker:RINCON_K"_s, u"speaker:RINCON_O"_s},
         {kOffice + u" GetZoneGroupState"_s}},
        {"a topology without groups",
         devices,
         zoneGroupState(QString()),
         {u"speaker:RINCON_K"_s, u"speaker:RINCON_O"_s},
         {kOffice + u" GetZoneGroupState"_s}},
    };
    for (const auto& row : rows) {
        MemoryHousehold household;
        if (row.topology) {
            // An empty address makes this the answer at every address. Without the entry,
            // MemoryHousehold refuses the action with UPnP error 701, which is the
            // refused-topology row.
            household.answers[{QString(), u"GetZoneGroupState"_s}] = *row.topology;
        }
        // The targets are compared by id only, in the order householdTargets returns them.
        EXPECT_EQ(ids(test::runToEnd(householdTargets(household.client(), row.devices))), row.ids)
            << row.name;
        // Each row with speakers expects one request in all: the topology query to the first
        // device.
        EXPECT_EQ(household.sent(), row.sent) << row.name;
    }
}

TEST(TargetAtAddress, TheTopologyThenTheDescriptionThenTheAddressAlone) {
    // Den as a member of Kitchen's group: its ip is Den's, its coordinatorIP and coordinatorUUID
    // are Kitchen's.
    const Target& den = test::kDenOfKitchen;
    // Studio is listed in no topology, so a lookup at this address must fall back.
    const QString studio = u"10.0.0.9"_s;
    // Den reached at an address the topology does not list. It can then be matched only by the UDN
    // in its description.
    const QString denSecondAddress = u"10.0.0.10"_s;
    struct Row {
        const char* name;
        QString ip;
        std::function<void(MemoryHousehold&)> setUp;
        SonosResult<Target> expected;
        QStringList sent;
    };
    // Returns a setUp that makes GetZoneGroupState answer at every address. The inner lambda
    // copies groups, so it stays valid after topology returns.
    const auto topology = [](const QString& groups) {
        return [groups](MemoryHousehold& household) {
            household.answers[{QString(), u"GetZoneGroupState"_s}] = zoneGroupState(groups);
        };
    };
    const Row rows[] = {
        {"listed: the speaker in its group, the description not fetched",
         kDen,
         topology(kKitchenAndDen),
         den,
         {kDen + u" GetZoneGroupState"_s}},
        {"not listed, the description names a speaker the topology lists elsewhere",
         denSecondAddress,
         [&](MemoryHousehold& household) {
             topology(kKitchenAndDen)(household);
             // The UDN matches RINCON_D in the topology, so the expected target is Den exactly as
             // listed. That includes Den's listed ip, not denSecondAddress.
             household.descriptions[denSecondAddress] = description("uuid:RINCON_D", "Den");
         },
         den,
         {denSecondAddress + u" GetZoneGroupState"_s, denSecondAddress + u" description"_s}},
        {"not listed, the description names a new speaker: it leads itself",
         studio,
         [&](MemoryHousehold& household) {
             topology(kKitchenAndDen)(household);
             // The UDN is unknown to the topology, so the target leads itself. Its id and
             // coordinatorUUID come from the UDN without the "uuid:" prefix, and its label comes
             // from roomName.
             household.descriptions[studio] = description("uuid:RINCON_S", "Studio");
         },
         Target{.id = u"speaker:RINCON_S"_s,
                .kind = TargetKind::speaker,
                .label = u"Studio"_s,
                .ip = studio,
                .coordinatorIP = studio,
                .coordinatorUUID = u"RINCON_S"_s,
                .memberIPs = {studio}},
         {studio + u" GetZoneGroupState"_s, studio + u" description"_s}},
        {"the topology refused and no description: the address alone, no coordinator id",
         studio,
         [](MemoryHousehold&) {},
         Target{.id = QString(),
                .kind = TargetKind::speaker,
                .label = studio,
                .ip = studio,
                .coordinatorIP = studio,
                .coordinatorUUID = QString(),
                .memberIPs = {studio}},
         {studio + u" GetZoneGroupState"_s, studio + u" description"_s}},
        {"unreachable: a failure, no description asked for",
         studio,
         [&](MemoryHousehold& household) { household.unreachable.insert(studio); },
         Failure{SonosFailure(SonosError::unreachable())},
         {studio + u" GetZoneGroupState"_s}},
    };
    // In the fourth row the empty setUp leaves GetZoneGroupState refused with 701 and the
    // description answered with 404. In the fifth row cannotConnect ends the lookup before any
    // description fetch.
    for (const auto& row : rows) {
        MemoryHousehold household;
        row.setUp(household);
        // client() wraps household.transport, so the SOAP request and the description fetch both
        // land in the same request log that sent() reads.
        const auto target = test::runToEnd(targetAtAddress(household.client(), household.transport, row.ip));
        // The whole SonosResult is compared, so a failure must match the expected error exactly.
        EXPECT_EQ(target, row.expected) << row.name;
        EXPECT_EQ(household.sent(), row.sent) << row.name;
    }
}

} // namespace
} // namespace tessary
