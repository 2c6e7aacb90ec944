// Targets: everything the user can control from the menu, a zone group of two or more speakers or a single
// speaker, built from the discovered speakers and the zone topology. Ids are made from speaker ids only, so
// they stay the same across runs while the household does not change; the menu and the stored default
// target refer to targets by id. Pure values and functions, used on the main thread.
#pragma once

#include "SonosKit/Discovery.h"
#include "SonosKit/Topology.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tessary {

enum class TargetKind { group, speaker };

struct Target {
    QString id; // "group:" + coordinator uuid, or "speaker:" + the speaker's uuid
    TargetKind kind = TargetKind::speaker;
    QString label;           // a group: its members' room names joined by " + "; a speaker: its room name
    QString ip;              // the target's own address: a group's coordinator, or the speaker itself
    QString coordinatorIP;   // the coordinator of the group that holds the target
    QString coordinatorUUID; // and its uuid
    QStringList memberIPs;   // every member, coordinator included, in member order; a speaker: itself

    bool operator==(const Target&) const = default;
};

// With a topology, one group target per group of two or more and one speaker target per member; the devices
// are then not consulted at all. Without, one speaker target per device. Sorted by label as a file browser
// sorts names under `locale` (case-insensitive, digit runs by value; the C locale sorts as English), then by
// id in code-point order. By default the user's collation (LC_COLLATE), which may differ from the language
// of the messages.
std::vector<Target> buildTargets(const std::vector<SonosDevice>& devices,
                                 const std::optional<Topology>& topology,
                                 const QLocale& locale = QLocale().collation());

// Which speaker gets which request about a target. Playback belongs to a group, so a speaker of a group
// sends its transport commands and playback reads to the group's coordinator and thereby controls the whole
// group; volume and mute belong to each speaker, so they stay with the target's own speakers.

// Transport commands, the playback reads (state, actions, play mode, media, track), play-mode writes and
// favorites playback. Every request picks its address through one of these rules, never from the fields.
QString commandIP(const Target& target);

// Which volume a target shows: a group's group volume (the coordinator's own reading of the whole group),
// a speaker's its own, also inside a group.
enum class VolumeScope { group, speaker };

struct VolumeSource {
    VolumeScope scope = VolumeScope::speaker;
    QString ip;

    bool operator==(const VolumeSource&) const = default;
};

VolumeSource volumeSource(const Target& target);

// The mute state and the favorites are read at the target's own address (a group's is its coordinator's).
QString muteIP(const Target& target);
QString favoritesIP(const Target& target);

// Volume and mute writes: every member gets the same absolute value; a speaker target is only itself, so
// the other members of its group keep theirs.
QStringList writeIPs(const Target& target);

// A target named only by an address that nothing could identify has no coordinator id; playing a favorite
// needs one (the queue is named after it).
bool knowsCoordinator(const Target& target);

// previousID when a target has exactly that id; absent otherwise.
std::optional<QString> reconcileActiveTarget(const std::optional<QString>& previousID,
                                             const std::vector<Target>& targets);

} // namespace tessary
