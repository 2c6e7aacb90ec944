#include "SonosKit/PlaybackState.h"

namespace tessary {

namespace {

struct StateName {
    TransportState state;
    const char16_t* raw;
};
constexpr StateName kStateNames[] = {
    {TransportState::playing, u"PLAYING"}, {TransportState::paused, u"PAUSED_PLAYBACK"},
    {TransportState::stopped, u"STOPPED"}, {TransportState::transitioning, u"TRANSITIONING"},
    {TransportState::unknown, u"UNKNOWN"},
};

struct ModeName {
    PlayMode mode;
    const char16_t* raw;
};
constexpr ModeName kModeNames[] = {
    {PlayMode::normal, u"NORMAL"},        {PlayMode::repeatAll, u"REPEAT_ALL"},
    {PlayMode::repeatOne, u"REPEAT_ONE"}, {PlayMode::shuffleNoRepeat, u"SHUFFLE_NOREPEAT"},
    {PlayMode::shuffle, u"SHUFFLE"},      {PlayMode::shuffleRepeatOne, u"SHUFFLE_REPEAT_ONE"},
};

} // namespace

QString rawValue(TransportState state) {
    for (const auto& entry : kStateNames) {
        if (entry.state == state) {
            return QString::fromUtf16(entry.raw);
        }
    }
    return {};
}

std::optional<TransportState> transportStateFromRaw(QStringView raw) {
    for (const auto& entry : kStateNames) {
        if (raw == QStringView(entry.raw)) {
            return entry.state;
        }
    }
    return std::nullopt;
}

QString rawValue(PlayMode mode) {
    for (const auto& entry : kModeNames) {
        if (entry.mode == mode) {
            return QString::fromUtf16(entry.raw);
        }
    }
    return {};
}

std::optional<PlayMode> playModeFromRaw(QStringView raw) {
    for (const auto& entry : kModeNames) {
        if (raw == QStringView(entry.raw)) {
            return entry.mode;
        }
    }
    return std::nullopt;
}

} // namespace tessary
