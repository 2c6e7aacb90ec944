#include "tools/sim/Household.h"

#include <array>
#include <utility>

namespace tessary::sim {
namespace {

const std::array<std::pair<TransportState, QLatin1String>, 4> transportNames{{
    {TransportState::playing, QLatin1String("PLAYING")},
    {TransportState::pausedPlayback, QLatin1String("PAUSED_PLAYBACK")},
    {TransportState::stopped, QLatin1String("STOPPED")},
    {TransportState::transitioning, QLatin1String("TRANSITIONING")},
}};

const std::array<std::pair<PlayMode, QLatin1String>, 6> playModeNames{{
    {PlayMode::normal, QLatin1String("NORMAL")},
    {PlayMode::repeatAll, QLatin1String("REPEAT_ALL")},
    {PlayMode::repeatOne, QLatin1String("REPEAT_ONE")},
    {PlayMode::shuffleNoRepeat, QLatin1String("SHUFFLE_NOREPEAT")},
    {PlayMode::shuffle, QLatin1String("SHUFFLE")},
    {PlayMode::shuffleRepeatOne, QLatin1String("SHUFFLE_REPEAT_ONE")},
}};

template <typename Enum, std::size_t N>
QString nameOf(const std::array<std::pair<Enum, QLatin1String>, N>& table, Enum value) {
    for (const auto& [candidate, name] : table) {
        if (candidate == value) {
            return name;
        }
    }
    return {};
}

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
    return QStringLiteral("Linux UPnP/1.0 Sonos/%1 (ZP%2)").arg(softwareVersion, modelNumber);
}

std::vector<QString> Speaker::addresses() const {
    std::vector<QString> all{ip};
    all.insert(all.end(), extraIps.begin(), extraIps.end());
    return all;
}

const Fault* Speaker::faultFor(const QString& scope) const {
    if (auto it = faults.find(scope); it != faults.end()) {
        return &it->second;
    }
    if (auto it = faults.find(QString(anyRequest)); it != faults.end()) {
        return &it->second;
    }
    return nullptr;
}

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

QString wireName(TransportState state) {
    return nameOf(transportNames, state);
}

QString wireName(PlayMode mode) {
    return nameOf(playModeNames, mode);
}

std::optional<TransportState> transportStateFromWire(const QString& text) {
    return valueOf(transportNames, text);
}

std::optional<PlayMode> playModeFromWire(const QString& text) {
    return valueOf(playModeNames, text);
}

} // namespace tessary::sim
