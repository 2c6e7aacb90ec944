#include "SonosKit/PlaybackState.h"

#include "SonosKit/SOAPValue.h"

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

// Speakers pad values with blanks and newlines and leave fields empty rather than out, so an empty text
// means as little as a missing element.
std::optional<QString> presentValue(QStringView document, QStringView tag) {
    const auto raw = soapValue(document, tag);
    if (!raw) {
        return std::nullopt;
    }
    QString trimmed = raw->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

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

MediaInfo mediaInfoFromReply(QStringView soapBody) {
    MediaInfo info;
    info.uri = presentValue(soapBody, u"CurrentURI");
    if (const auto metadata = soapValue(soapBody, u"CurrentURIMetaData")) {
        info.title = presentValue(*metadata, u"title");
    }
    return info;
}

TrackInfo trackInfoFromReply(QStringView soapBody) {
    TrackInfo info;
    info.uri = presentValue(soapBody, u"TrackURI");
    if (const auto metadata = soapValue(soapBody, u"TrackMetaData")) {
        info.title = presentValue(*metadata, u"title");
        info.artist = presentValue(*metadata, u"creator");
        info.streamContent = presentValue(*metadata, u"streamContent");
    }
    return info;
}

} // namespace tessary
