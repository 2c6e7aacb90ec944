/*
 * Speakers are looked up by address, room or UUID, and group questions are answered through the
 * room's main speaker, since groups list only main speakers. leaveGroup and joinGroup edit
 * `groups` in place. joinGroup always leaves first, so a main speaker ends up listed in at most
 * one group. Transport states and play modes are turned into wire names and back through two
 * tables, each searched in both directions.
 */
#include "tools/sim/Household.h"

#include <algorithm>
#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim {
namespace {

// wireName and transportStateFromWire both read this one table, so a name can never be written
// that cannot be read back.
const std::array<std::pair<TransportState, QLatin1String>, 4> kTransportNames{{
    {TransportState::playing, QLatin1String("PLAYING")},
    {TransportState::pausedPlayback, QLatin1String("PAUSED_PLAYBACK")},
    {TransportState::stopped, QLatin1String("STOPPED")},
    {TransportState::transitioning, QLatin1String("TRANSITIONING")},
}};

const std::array<std::pair<PlayMode, QLatin1String>, 6> kPlayModeNames{{
    {PlayMode::normal, QLatin1String("NORMAL")},
    {PlayMode::repeatAll, QLatin1String("REPEAT_ALL")},
    {PlayMode::repeatOne, QLatin1String("REPEAT_ONE")},
    {PlayMode::shuffleNoRepeat, QLatin1String("SHUFFLE_NOREPEAT")},
    {PlayMode::shuffle, QLatin1String("SHUFFLE")},
    {PlayMode::shuffleRepeatOne, QLatin1String("SHUFFLE_REPEAT_ONE")},
}};

// Linear search of the table. Returns an empty QString when the value has no entry.
template <typename Enum, std::size_t N>
QString nameOf(const std::array<std::pair<Enum, QLatin1String>, N>& table, Enum value) {
    for (const auto& [candidate, name] : table) {
        if (candidate == value) {
            return name;
        }
    }
    return {};
}

// The comparison is exact and case-sensitive: "playing" or " PLAYING" gives nullopt, and readers
// such as the household file treat that as an unknown value.
template <typename Enum, std::size_t N>
std::optional<Enum> valueOf(const std::array<std::pair<Enum, QLatin1String>, N>& table, const QString& text) {
    for (const auto& [value, name] : table) {
        if (text == name) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

QString Speaker::server() const {
    // The two-argument arg() fills %1 and %2 in one pass, so a '%' inside the software version is
    // not taken for a placeholder.
    return u"Linux UPnP/1.0 Sonos/%1 (ZP%2)"_s.arg(softwareVersion, modelNumber);
}

std::vector<QString> Speaker::addresses() const {
    // The primary address comes first, then the extra ones in file order. speakerAt searches them
    // in this order.
    std::vector<QString> all{ip};
    all.insert(all.end(), extraIps.begin(), extraIps.end());
    return all;
}

// An exact scope such as "SetVolume" wins over "*". Returns nullptr when neither is present. The
// pointer points into `faults` and is valid only while that map is unchanged.
const Fault* Speaker::faultFor(const QString& scope) const {
    if (auto it = faults.find(scope); it != faults.end()) {
        return &it->second;
    }
    if (auto it = faults.find(QString(kAnyRequest)); it != faults.end()) {
        return &it->second;
    }
    return nullptr;
}

// Only a "*" fault of kind refuse counts. A refuse fault on a single action or path leaves the
// speaker listening.
bool Speaker::refusesEveryRequest() const {
    const auto it = faults.find(QString(kAnyRequest));
    return it != faults.end() && it->second.kind == FaultKind::refuse;
}

// Returns the first speaker, in index order, that lists the address. The household file rejects an
// address used twice, so a loaded household has at most one match.
std::optional<SpeakerIndex> Household::speakerAt(const QString& address) const {
    for (SpeakerIndex i = 0; i < speakers.size(); ++i) {
        for (const auto& candidate : speakers[i].addresses()) {
            if (candidate == address) {
                return i;
            }
        }
    }
    return std::nullopt;
}

std::optional<SpeakerIndex> Household::speakerInRoom(const QString& room) const {
    for (SpeakerIndex i = 0; i < speakers.size(); ++i) {
        if (speakers[i].room == room) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<SpeakerIndex> Household::speakerWithUuid(const QString& uuid) const {
    for (SpeakerIndex i = 0; i < speakers.size(); ++i) {
        if (speakers[i].uuid() == uuid) {
            return i;
        }
    }
    return std::nullopt;
}

SpeakerIndex Household::mainOf(SpeakerIndex speaker) const {
    // at() throws std::out_of_range for an index past the speaker list, unlike the unchecked
    // indexing in the other lookups.
    const auto& bond = speakers.at(speaker).bond;
    return bond ? bond->main : speaker;
}

std::optional<std::size_t> Household::groupOf(SpeakerIndex speaker) const {
    // Goes through mainOf because a group's members are main speakers. A bonded speaker therefore
    // finds the group of its room's main speaker.
    const auto main = mainOf(speaker);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (std::find(groups[i].members.begin(), groups[i].members.end(), main) != groups[i].members.end()) {
            return i;
        }
    }
    return std::nullopt;
}

SpeakerIndex Household::coordinatorOf(SpeakerIndex speaker) const {
    const auto group = groupOf(speaker);
    // A speaker in no group coordinates itself, or rather its main speaker does.
    return group ? groups[*group].coordinator : mainOf(speaker);
}

std::vector<SpeakerIndex> Household::groupMembers(SpeakerIndex speaker) const {
    const auto group = groupOf(speaker);
    return group ? groups[*group].members : std::vector<SpeakerIndex>{mainOf(speaker)};
}

namespace {

// What a group plays moves with its coordinator.
void handOverPlayback(const Speaker& from, Speaker& to) {
    // Only playback moves: volume, mute, identity and subscriptions stay with each speaker. The
    // queue and source are copied, so `from` keeps its own until leaveGroup stops it.
    to.transport = from.transport;
    to.playMode = from.playMode;
    to.source = from.source;
    to.queue = from.queue;
    to.trackIndex = from.trackIndex;
    to.positionMs = from.positionMs;
    to.positionSinceMs = from.positionSinceMs;
    to.transitionUntilMs = from.transitionUntilMs;
}

} // namespace

void leaveGroup(Household& household, SpeakerIndex main) {
    // A speaker in no group has nothing to leave, and it is not stopped either.
    const auto index = household.groupOf(main);
    if (!index) {
        return;
    }
    auto& group = household.groups[*index];
    std::erase(group.members, main);
    // When the coordinator leaves, the first remaining member takes over its playback. Example:
    // members {2, 5, 7} with coordinator 2; after 2 leaves, the members are {5, 7} and 5 now plays
    // 2's queue at 2's position.
    if (group.coordinator == main && !group.members.empty()) {
        group.coordinator = group.members.front();
        handOverPlayback(household.speakers[main], household.speakers[group.coordinator]);
    }
    // A group left with one member or none is removed, and its last member is alone again with
    // whatever it was handed. `group` must not be used after this erase.
    if (group.members.size() < 2) {
        household.groups.erase(household.groups.begin() + std::ptrdiff_t(*index));
    }
    // A speaker that leaves stops; what it played before it joined is still its own.
    auto& speaker = household.speakers[main];
    // The leaver keeps its queue and source but stops. Clearing transitionUntilMs ends any
    // TRANSITIONING it was reporting.
    speaker.transport = TransportState::stopped;
    speaker.transitionUntilMs = 0;
}

void joinGroup(Household& household, SpeakerIndex main, SpeakerIndex coordinator) {
    // Leaving comes first because it can erase a group and shift group indices, and
    // groupOf(coordinator) must see the list afterwards.
    leaveGroup(household, main);
    // The speaker joins whichever group `coordinator` is listed in, whether or not that speaker
    // coordinates it.
    if (const auto index = household.groupOf(coordinator)) {
        household.groups[*index].members.push_back(main);
        return;
    }
    // A new group lists the coordinator before the joiner. Its id takes the next number, e.g.
    // "RINCON_…01400:70" when nextGroupNumber is 70, after which the counter is 71.
    household.groups.push_back(
        {u"%1:%2"_s.arg(household.speakers[coordinator].uuid()).arg(household.nextGroupNumber++),
         coordinator,
         {coordinator, main}});
}

QString wireName(TransportState state) {
    return nameOf(kTransportNames, state);
}

QString wireName(PlayMode mode) {
    return nameOf(kPlayModeNames, mode);
}

std::optional<TransportState> transportStateFromWire(const QString& text) {
    return valueOf(kTransportNames, text);
}

std::optional<PlayMode> playModeFromWire(const QString& text) {
    return valueOf(kPlayModeNames, text);
}

} // namespace tessary::sim
