#include "tools/sim/Media.h"

#include <algorithm>

namespace tessary::sim {
namespace {

const QLatin1String kDidlOpen(
    "<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/"
    "upnp/\" xmlns:r=\"urn:schemas-rinconnetworks-com:metadata-1-0/\" "
    "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\">");
const QLatin1String kDidlClose("</DIDL-Lite>");
const QLatin1String kNotImplemented("NOT_IMPLEMENTED");
const QLatin1String kDefaultRadioUri("x-sonosapi-stream:s6712?sid=254&flags=32");
// Shown while a stream is starting, in place of the stream content.
const QLatin1String kConnecting("ZPSTR_CONNECTING");
constexpr int kUnknownCount = 2147483647;

QString sourceUri(const Speaker& speaker) {
    if (!speaker.source.uri.isEmpty()) {
        return speaker.source.uri;
    }
    switch (speaker.source.kind) {
    case SourceKind::none:
        return {};
    case SourceKind::queue:
        return QStringLiteral("x-rincon-queue:%1#0").arg(speaker.uuid());
    case SourceKind::radio:
        return kDefaultRadioUri;
    case SourceKind::tv:
        return QStringLiteral("x-sonos-htastream:%1:spdif").arg(speaker.uuid());
    case SourceKind::lineIn:
        return QStringLiteral("x-rincon-stream:%1").arg(speaker.uuid());
    case SourceKind::track:
        return speaker.source.track.uri;
    }
    return {};
}

QString trackUri(const Speaker& speaker, const Track& track) {
    if (!track.uri.isEmpty()) {
        return track.uri;
    }
    // A streaming-service track, sid 12: what a queue filled from the phone app holds.
    return QStringLiteral("x-sonos-spotify:spotify%3atrack%3a") + speaker.mac.right(6) +
           QString::number(speaker.trackIndex + 1).rightJustified(4, QLatin1Char('0')) +
           QStringLiteral("?sid=12&flags=8224&sn=1");
}

// One DIDL-Lite item; `inner` is already escaped XML.
QString didlItem(const QString& id, const QString& inner) {
    return didlLite(QStringLiteral("<item id=\"%1\" parentID=\"-1\" restricted=\"true\">").arg(id) + inner +
                    QStringLiteral("</item>"));
}

QString mediaMetaData(const Speaker& speaker) {
    if (speaker.source.kind != SourceKind::queue && !speaker.source.metaData.isEmpty()) {
        return speaker.source.metaData;
    }
    switch (speaker.source.kind) {
    case SourceKind::none:
    case SourceKind::queue:
        return {};
    case SourceKind::track:
        return didlItem(
            QStringLiteral("-1"),
            element(QStringLiteral("dc:title"), speaker.source.track.title) +
                element(QStringLiteral("upnp:class"), QStringLiteral("object.item.audioItem.musicTrack")));
    case SourceKind::radio:
        return didlItem(QStringLiteral("-1"),
                        element(QStringLiteral("dc:title"), speaker.source.station) +
                            element(QStringLiteral("upnp:class"),
                                    QStringLiteral("object.item.audioItem.audioBroadcast")) +
                            QStringLiteral("<desc id=\"cdudn\" nameSpace=\"urn:schemas-rinconnetworks-com:"
                                           "metadata-1-0/\">SA_RINCON65031_</desc>"));
    case SourceKind::tv:
        return didlItem(QStringLiteral("spdif-input"),
                        element(QStringLiteral("dc:title"), speaker.uuid()) +
                            element(QStringLiteral("upnp:class"), QStringLiteral("object.item.audioItem")));
    case SourceKind::lineIn:
        return didlItem(QStringLiteral("-1"), element(QStringLiteral("dc:title"), speaker.room) +
                                                  element(QStringLiteral("upnp:class"),
                                                          QStringLiteral("object.item.audioItem.linein")));
    }
    return {};
}

QString streamContent(const Speaker& speaker, qint64 nowMs) {
    if (reportedTransport(speaker, nowMs) == TransportState::transitioning) {
        return kConnecting;
    }
    return speaker.source.streamContent;
}

} // namespace

const Track* currentTrack(const Speaker& speaker) {
    if (speaker.source.kind == SourceKind::track) {
        return &speaker.source.track;
    }
    if (speaker.source.kind != SourceKind::queue || speaker.queue.empty()) {
        return nullptr;
    }
    const auto index = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(speaker.trackIndex, 0)), 0,
                                               speaker.queue.size() - 1);
    return &speaker.queue[index];
}

QString didlLite(const QString& content) {
    return kDidlOpen + content + kDidlClose;
}

QString element(const QString& name, const QString& value) {
    return QStringLiteral("<%1>%2</%1>").arg(name, xmlEscaped(value));
}

TransportState reportedTransport(const Speaker& speaker, qint64 nowMs) {
    if (speaker.transport == TransportState::playing && nowMs < speaker.transitionUntilMs) {
        return TransportState::transitioning;
    }
    return speaker.transport;
}

qint64 positionMs(const Speaker& speaker, qint64 nowMs) {
    qint64 position = speaker.positionMs;
    if (speaker.transport == TransportState::playing) {
        const auto since = std::max(speaker.positionSinceMs, speaker.transitionUntilMs);
        position += std::max<qint64>(0, nowMs - since);
    }
    if (const auto* track = currentTrack(speaker)) {
        position = std::min<qint64>(position, qint64(track->durationSeconds) * 1000);
    }
    return position;
}

void settlePosition(Speaker& speaker, qint64 nowMs) {
    speaker.positionMs = positionMs(speaker, nowMs);
    speaker.positionSinceMs = std::max(nowMs, speaker.transitionUntilMs);
}

QStringList transportActions(const Speaker& speaker) {
    switch (speaker.source.kind) {
    case SourceKind::none:
        return {QStringLiteral("Set")};
    case SourceKind::queue:
        return {QStringLiteral("Set"),
                QStringLiteral("Stop"),
                QStringLiteral("Pause"),
                QStringLiteral("Play"),
                QStringLiteral("X_DLNA_SeekTime"),
                QStringLiteral("Next"),
                QStringLiteral("Previous"),
                QStringLiteral("X_DLNA_SeekTrackNr")};
    case SourceKind::radio:
        return {QStringLiteral("Set"), QStringLiteral("Stop"), QStringLiteral("Pause"),
                QStringLiteral("Play")};
    case SourceKind::track:
        return {QStringLiteral("Set"), QStringLiteral("Stop"), QStringLiteral("Pause"),
                QStringLiteral("Play"), QStringLiteral("X_DLNA_SeekTime")};
    case SourceKind::tv:
    case SourceKind::lineIn:
        return {QStringLiteral("Set"), QStringLiteral("Stop"), QStringLiteral("Play")};
    }
    return {};
}

Arguments mediaInfo(const Speaker& speaker) {
    const bool live = speaker.source.kind == SourceKind::tv || speaker.source.kind == SourceKind::lineIn;
    int tracks = 0;
    if (speaker.source.kind == SourceKind::queue) {
        tracks = int(speaker.queue.size());
    } else if (speaker.source.kind != SourceKind::none) {
        tracks = 1;
    }
    return {
        {QStringLiteral("NrTracks"), QString::number(tracks)},
        {QStringLiteral("MediaDuration"), kNotImplemented},
        {QStringLiteral("CurrentURI"), sourceUri(speaker)},
        {QStringLiteral("CurrentURIMetaData"), mediaMetaData(speaker)},
        {QStringLiteral("NextURI"), QString()},
        {QStringLiteral("NextURIMetaData"), QString()},
        {QStringLiteral("PlayMedium"), live ? QStringLiteral("NONE") : QStringLiteral("NETWORK")},
        {QStringLiteral("RecordMedium"), kNotImplemented},
        {QStringLiteral("WriteStatus"), kNotImplemented},
    };
}

Arguments memberMediaInfo(const Speaker& coordinator) {
    return {
        {QStringLiteral("NrTracks"), QStringLiteral("1")},
        {QStringLiteral("MediaDuration"), kNotImplemented},
        {QStringLiteral("CurrentURI"), QStringLiteral("x-rincon:") + coordinator.uuid()},
        {QStringLiteral("CurrentURIMetaData"), QString()},
        {QStringLiteral("NextURI"), QString()},
        {QStringLiteral("NextURIMetaData"), QString()},
        {QStringLiteral("PlayMedium"), QStringLiteral("NETWORK")},
        {QStringLiteral("RecordMedium"), kNotImplemented},
        {QStringLiteral("WriteStatus"), kNotImplemented},
    };
}

Arguments positionInfo(const Speaker& speaker, qint64 nowMs) {
    int track = 0;
    QString duration = clockText(0);
    QString metaData;
    QString uri;
    QString relTime = clockText(positionMs(speaker, nowMs));
    switch (speaker.source.kind) {
    case SourceKind::none:
        relTime = clockText(0);
        break;
    case SourceKind::queue:
    case SourceKind::track:
        if (const auto* current = currentTrack(speaker)) {
            track = speaker.source.kind == SourceKind::queue ? speaker.trackIndex + 1 : 1;
            duration = clockText(qint64(current->durationSeconds) * 1000);
            uri = trackUri(speaker, *current);
            metaData =
                didlItem(QStringLiteral("-1"),
                         QStringLiteral(
                             "<res protocolInfo=\"sonos.com-spotify:*:audio/x-spotify:*\" duration=\"%1\">%2"
                             "</res>")
                                 .arg(duration, xmlEscaped(uri)) +
                             element(QStringLiteral("r:streamContent"), QString()) +
                             element(QStringLiteral("dc:title"), current->title) +
                             element(QStringLiteral("upnp:class"),
                                     QStringLiteral("object.item.audioItem.musicTrack")) +
                             element(QStringLiteral("dc:creator"), current->artist) +
                             element(QStringLiteral("upnp:album"), current->album));
        }
        break;
    case SourceKind::radio:
        track = 1;
        uri = sourceUri(speaker);
        // Players put the stream's URI where a title would be; only r:streamContent says what is on.
        metaData = didlItem(
            QStringLiteral("-1"),
            QStringLiteral("<res protocolInfo=\"sonos.com-http:*:application/octet-stream:*\">%1</res>")
                    .arg(xmlEscaped(uri)) +
                element(QStringLiteral("r:streamContent"), streamContent(speaker, nowMs)) +
                element(QStringLiteral("r:radioShowMd"), QString()) +
                element(QStringLiteral("dc:title"), uri) +
                element(QStringLiteral("upnp:class"), QStringLiteral("object.item")));
        break;
    case SourceKind::tv:
    case SourceKind::lineIn:
        track = 1;
        uri = sourceUri(speaker);
        duration = kNotImplemented;
        relTime = kNotImplemented;
        metaData = didlItem(
            QStringLiteral("-1"),
            QStringLiteral("<res protocolInfo=\"x-rincon-stream:*:*:*\">%1</res>").arg(xmlEscaped(uri)) +
                element(QStringLiteral("r:streamContent"), QString()) +
                element(QStringLiteral("dc:title"), uri) +
                element(QStringLiteral("upnp:class"), QStringLiteral("object.item")));
        break;
    }
    return {
        {QStringLiteral("Track"), QString::number(track)},
        {QStringLiteral("TrackDuration"), duration},
        {QStringLiteral("TrackMetaData"), metaData},
        {QStringLiteral("TrackURI"), uri},
        {QStringLiteral("RelTime"), relTime},
        {QStringLiteral("AbsTime"), kNotImplemented},
        {QStringLiteral("RelCount"), QString::number(kUnknownCount)},
        {QStringLiteral("AbsCount"), QString::number(kUnknownCount)},
    };
}

QString clockText(qint64 ms) {
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace tessary::sim
