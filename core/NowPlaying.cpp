#include "core/NowPlaying.h"
#include "core/ServiceNames.h"

#include "core/Settings.h"

#include <QRegularExpression>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

bool startsWithAny(QStringView text, std::initializer_list<QLatin1StringView> prefixes) {
    for (const auto prefix : prefixes) {
        if (text.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

bool sameIgnoringCase(const std::optional<QString>& a, const std::optional<QString>& b) {
    return a && b && a->compare(*b, Qt::CaseInsensitive) == 0;
}

// The service id of the first "sid=" parameter in uri, when it fits a 64-bit integer. Not the favorites'
// reader (SonosKit/Favorites.cpp) on purpose: what plays may carry its parameters after ";" and is read with
// Unicode digits, while a favorite's URI takes "?" or "&" only and ASCII digits; the two decide different
// texts (the source in the title, the favorite's subtitle) and each keeps its own rule.
std::optional<qint64> serviceID(const QString& uri) {
    // \d with Unicode properties: a run of non-ASCII digits is found, and then fails to convert, as on the
    // platform the rule comes from.
    static const QRegularExpression pattern(u"[?&;]sid=\\d+"_s,
                                            QRegularExpression::UseUnicodePropertiesOption);
    const auto match = pattern.match(uri);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QStringView digits = match.capturedView().mid(5);
    bool ok = false;
    const qint64 id = digits.toLongLong(&ok, 10);
    return ok ? std::optional(id) : std::nullopt;
}

std::optional<QString> sourceCandidate(const std::optional<MediaInfo>& media,
                                       const std::optional<TrackInfo>& track) {
    const QString uri = media && media->uri ? *media->uri : QString();
    if (uri.startsWith(u"x-sonos-htastream:")) {
        return u"TV"_s;
    }
    if (uri.startsWith(u"x-rincon-stream:")) {
        return u"Line-In"_s;
    }
    if (uri.startsWith(u"x-sonos-vli:")) {
        const qsizetype comma = uri.indexOf(u',');
        if (comma < 0) {
            return std::nullopt;
        }
        const QStringView rest = QStringView(uri).mid(comma + 1);
        return virtualLineInServiceName(rest.left(rest.indexOf(u':')));
    }
    if (startsWithAny(uri, {QLatin1StringView("x-sonosapi-stream:"), QLatin1StringView("x-rincon-mp3radio:"),
                            QLatin1StringView("aac:"), QLatin1StringView("hls-radio:")})) {
        return media->title;
    }
    auto id = serviceID(uri);
    if (!id && track && track->uri) {
        id = serviceID(*track->uri);
    }
    return id ? streamServiceName(*id) : std::nullopt;
}

} // namespace

std::optional<QString> cleanDisplayText(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || trimmed == u"NOT_IMPLEMENTED" ||
        startsWithAny(trimmed,
                      {QLatin1StringView("ZPSTR_"), QLatin1StringView("RINCON_"), QLatin1StringView("x-"),
                       QLatin1StringView("http://"), QLatin1StringView("https://"), QLatin1StringView("aac:"),
                       QLatin1StringView("hls-radio:")})) {
        return std::nullopt;
    }
    return trimmed;
}

NowPlaying nowPlaying(const std::optional<MediaInfo>& media, const std::optional<TrackInfo>& track) {
    NowPlaying result;
    result.source = cleanDisplayText(sourceCandidate(media, track));

    const auto stream = cleanDisplayText(track ? track->streamContent : std::nullopt);
    if (stream && !sameIgnoringCase(stream, result.source)) {
        result.title = stream;
    } else {
        result.title = cleanDisplayText(track ? track->title : std::nullopt);
        if (sameIgnoringCase(result.title, result.source)) {
            result.title.reset();
        }
    }

    result.artist = cleanDisplayText(track ? track->artist : std::nullopt);
    if (sameIgnoringCase(result.artist, result.source)) {
        result.artist.reset();
    }

    if (track) {
        result.album = cleanDisplayText(track->album);
        if (sameIgnoringCase(result.album, result.source)) {
            result.album.reset();
        }
        result.duration = track->duration;
        result.position = track->position;
        result.artURI = track->artURI;
    }
    return result;
}

bool needsTrackInfo(const Settings& settings, const std::optional<QString>& mediaURI) {
    if (settings.showTitle || settings.showArtist || settings.mediaKeys) {
        return true;
    }
    return settings.showSource && mediaURI && mediaURI->startsWith(u"x-rincon-queue:");
}

} // namespace tessary
