/*
 * Maps the transport and play-mode enums to and from their wire texts through two constant tables,
 * searched linearly in both directions, and reads GetMediaInfo and GetPositionInfo bodies into
 * MediaInfo and TrackInfo. Each field goes through presentValue, which trims the text and drops it
 * when blank. Embedded metadata is handed back to soapValue as a document of its own. Clock texts
 * are parsed by clockDuration on top of digitsValue, which bounds each field's digit count.
 */
#include "SonosKit/PlaybackState.h"

#include "SonosKit/SOAPValue.h"

namespace tessary {

namespace {

struct StateName {
    TransportState state;
    const char16_t* raw;
};
// Each table has one row per enumerator (five states, six modes), so the rawValue overloads reach
// their empty fallback only for a value outside the declared enumerators.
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
    // A value of only blanks, such as "\n  ", trims to empty and is treated like a missing
    // element.
    QString trimmed = raw->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

// A run of ASCII digits of the given length range, as a number; -1 when it is not one.
qint64 digitsValue(QStringView text, qsizetype minimumLength, qsizetype maximumLength) {
    // Callers pass a maximum of at most six, and the length is checked before any digit is read,
    // so the value stays far from overflow; with a minimum of 0 an empty text gives 0.
    if (text.size() < minimumLength || text.size() > maximumLength) {
        return -1;
    }
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

std::optional<Duration> clockDuration(QStringView text) {
    const auto fields = text.split(u':');
    if (fields.size() != 3) {
        return std::nullopt;
    }
    QStringView secondsField = fields[2];
    std::optional<QStringView> fraction;
    // Only the first dot splits: "0:03:25.5" gives seconds "25" and fraction "5", while a second
    // dot stays in the fraction and fails its digit check.
    if (const auto dot = secondsField.indexOf(u'.'); dot >= 0) {
        fraction = secondsField.mid(dot + 1);
        secondsField = secondsField.left(dot);
    }
    // Six hour digits (over a century) keep the sum inside 64-bit nanoseconds.
    const qint64 hours = digitsValue(fields[0], 1, 6);
    const qint64 minutes = digitsValue(fields[1], 1, 2);
    const qint64 seconds = digitsValue(secondsField, 1, 2);
    if (hours < 0 || minutes < 0 || minutes >= 60 || seconds < 0 || seconds >= 60) {
        return std::nullopt;
    }
    Duration result =
        std::chrono::hours(hours) + std::chrono::minutes(minutes) + std::chrono::seconds(seconds);
    if (fraction) {
        // Players write milliseconds; more digits are cut to them, not refused.
        const QStringView kept = fraction->left(3);
        const qint64 milliseconds = digitsValue(kept, 1, 3);
        // Digits past the third must still be ASCII digits, six at most, so "0:00:01.2504" gives
        // 250 ms while "0:00:01.25x" fails.
        if (milliseconds < 0 || digitsValue(fraction->mid(kept.size()), 0, 6) < 0) {
            return std::nullopt;
        }
        // kept.size() is 1 to 3 here, so index 0 is never used: ".5" gives 5 × 100 = 500 ms, ".25"
        // gives 25 × 10 = 250 ms, ".250" gives 250 ms.
        static constexpr qint64 scale[] = {0, 100, 10, 1};
        result += std::chrono::milliseconds(milliseconds * scale[kept.size()]);
    }
    return result;
}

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
        // The plain tag "title" also matches a prefixed element such as "dc:title" inside the
        // metadata document.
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
        // "album" does not match "upnp:albumArtURI", because a match must end with the tag right
        // after a colon.
        info.album = presentValue(*metadata, u"album");
        info.artURI = presentValue(*metadata, u"albumArtURI");
    }
    if (const auto duration = presentValue(soapBody, u"TrackDuration")) {
        info.duration = clockDuration(*duration);
        if (info.duration && *info.duration <= Duration::zero()) {
            info.duration.reset();
        }
    }
    if (const auto position = presentValue(soapBody, u"RelTime")) {
        info.position = clockDuration(*position);
    }
    return info;
}

} // namespace tessary
