/*
 * Builds the list of targets a user can pick, from the zone topology when there is one and from
 * the bare device list otherwise, and sorts it by label. It also answers which address each kind
 * of request goes to: a group target is addressed at its coordinator, a speaker target at itself,
 * and writes go to every member.
 */
#include "core/Targets.h"

#include "SonosKit/TextOrder.h"

#include <QCollator>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

// memberIPs holds only the speaker's own IP, so writeIPs reaches just this speaker.
Target speakerTarget(const QString& uuid, const QString& roomName, const QString& ip,
                     const QString& coordinatorIP, const QString& coordinatorUUID) {
    return {.id = u"speaker:"_s + uuid,
            .kind = TargetKind::speaker,
            .label = roomName,
            .ip = ip,
            .coordinatorIP = coordinatorIP,
            .coordinatorUUID = coordinatorUUID,
            .memberIPs = {ip}};
}

void appendGroup(const ZoneGroup& group, std::vector<Target>& targets) {
    // An empty group adds no target at all.
    if (group.members.isEmpty()) {
        return;
    }
    const QString& coordinatorIP = group.coordinator.ip;
    // A group of two or more gets a group target labelled with the member names, such as Kitchen +
    // Den, in addition to each member's own target; a single speaker gets only its own.
    if (group.members.size() >= 2) {
        QStringList names;
        QStringList ips;
        for (const auto& member : group.members) {
            names.append(member.zoneName);
            ips.append(member.ip);
        }
        targets.push_back({.id = u"group:"_s + group.coordinatorUUID,
                           .kind = TargetKind::group,
                           .label = names.join(u" + "_s),
                           .ip = coordinatorIP,
                           .coordinatorIP = coordinatorIP,
                           .coordinatorUUID = group.coordinatorUUID,
                           .memberIPs = ips});
    }
    for (const auto& member : group.members) {
        targets.push_back(
            speakerTarget(member.uuid, member.zoneName, member.ip, coordinatorIP, group.coordinatorUUID));
    }
}

} // namespace

std::vector<Target> buildTargets(const std::vector<SonosDevice>& devices,
                                 const std::optional<Topology>& topology, const QLocale& locale) {
    std::vector<Target> targets;
    if (topology) {
        for (const auto& group : topology->groups) {
            appendGroup(group, targets);
        }
    } else {
        // Without a topology each device is its own coordinator, so every target is a lone
        // speaker.
        for (const auto& device : devices) {
            const QString uuid = bareUUID(device.udn);
            targets.push_back(speakerTarget(uuid, device.roomName, device.ip, device.ip, uuid));
        }
    }

    // The C locale (LANG=C, C.UTF-8) has no collation: QCollator then compares code units and ignores the
    // numeric mode. English collates by the root order of the collation library, which is what C users get.
    QCollator collator(locale.language() == QLocale::C ? QLocale(QLocale::English) : locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numeric mode sorts Room 2 before Room 10.
    collator.setNumericMode(true);
    std::sort(targets.begin(), targets.end(), [&collator](const Target& a, const Target& b) {
        const int byLabel = collator.compare(a.label, b.label);
        // Equal labels fall back to the ids, so targets with the same name still come out in a
        // fixed order.
        return byLabel != 0 ? byLabel < 0 : compareCodePoints(a.id, b.id) < 0;
    });
    return targets;
}

QString commandIP(const Target& target) {
    return target.coordinatorIP;
}

VolumeSource volumeSource(const Target& target) {
    if (target.kind == TargetKind::group) {
        // A group's volume is the group volume, and it is asked at the coordinator.
        return {.scope = VolumeScope::group, .ip = target.coordinatorIP};
    }
    return {.scope = VolumeScope::speaker, .ip = target.ip};
}

// Mute and favorites go to target.ip, which for a group target is the coordinator's IP.
QString muteIP(const Target& target) {
    return target.ip;
}

QString favoritesIP(const Target& target) {
    return target.ip;
}

QStringList writeIPs(const Target& target) {
    return target.memberIPs;
}

bool knowsCoordinator(const Target& target) {
    return !target.coordinatorUUID.isEmpty() && !target.coordinatorIP.isEmpty();
}

// Keeps the previous id only while some target still has it; a vanished or absent id gives absent.
std::optional<QString> reconcileActiveTarget(const std::optional<QString>& previousID,
                                             const std::vector<Target>& targets) {
    if (!previousID) {
        return std::nullopt;
    }
    const bool exists = std::any_of(targets.begin(), targets.end(),
                                    [&](const Target& target) { return target.id == *previousID; });
    return exists ? previousID : std::nullopt;
}

} // namespace tessary
