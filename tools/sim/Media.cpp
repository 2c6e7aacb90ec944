/*
 * Derives what a simulated speaker reports about playback from a Speaker value and a simulator
 * time. Source URIs and DIDL-Lite metadata are chosen by source kind, and a URI or metadata stored
 * in the source takes precedence except for the queue. mediaInfo and positionInfo assemble the
 * action's argument lists from these pieces. Position is computed, not ticked: positionMs adds the
 * time since counting started while playing, capped at the track's length. settlePosition folds
 * that into the stored fields. reportedTransport shows playing as transitioning until
 * transitionUntilMs.
 */
#include "tools/sim/Media.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim {
namespace {

// Declares the dc, upnp and r prefixes and the default namespace that the items built below use.
const QLatin1String kDidlOpen(
    "<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/"
    "upnp/\" xmlns:r=\"urn:schemas-rinconnetworks-com:metadata-1-0/\" "
    "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\">");
const QLatin1String kDidlClose("</DIDL-Lite>");
// Reported for fields the simulator leaves unfilled.
const QLatin1String kNotImplemented("NOT_IMPLEMENTED");
const QLatin1String kDefaultRadioUri("x-sonosapi-stream:s6712?sid=254&flags=32");
// Shown while a stream is starting, in place of the stream content.
const QLatin1String kConnecting("ZPSTR_CONNECTING");
// Reported for both RelCount and AbsCount.
constexpr int kUnknownCount = 2147483647;

// A URI set on the source wins over the one derived from its kind; queue, TV and line-in URIs
// embed the speaker's uuid. For a track source the result is the track's own URI, which may be
// empty.
QString sourceUri(const Speaker& speaker) {
    if (!speaker.source.uri.isEmpty()) {
        return speaker.source.uri;
    }
    switch (speaker.source.kind) {
    case SourceKind::none:
        return {};
    case SourceKind::queue:
        return u"x-rincon-queue:%1#0"_s.arg(speaker.uuid());
    case SourceKind::radio:
        return kDefaultRadioUri;
    case SourceKind::tv:
        return u"x-sonos-htastream:%1:spdif"_s.arg(speaker.uuid());
    case SourceKind::lineIn:
        return u"x-rincon-stream:%1"_s.arg(speaker.uuid());
    case SourceKind::track:
        return speaker.source.track.uri;
    }
    return {};
}

// When the track has no URI, one is made from the last six characters of the MAC and the 1-based
// trackIndex padded to four digits. A MAC ending "A1B2C3" with trackIndex 4 gives
// "...A1B2C30005?sid=...".
QString trackUri(const Speaker& speaker, const Track& track) {
    if (!track.uri.isEmpty()) {
        return track.uri;
    }
    // A streaming-service track, sid 12: what a queue filled from the phone app holds.
    return u"x-sonos-spotify:spotify%3atrack%3a"_s + speaker.mac.right(6) +
           QString::number(speaker.trackIndex + 1).rightJustified(4, QLatin1Char('0')) +
           u"?sid=12&flags=8224&sn=1"_s;
}

// One DIDL-Lite item; `inner` is already escaped XML.
QString didlItem(const QString& id, const QString& inner) {
    // Each item is marked restricted with parentID -1.
    return didlLite(u"<item id=\"%1\" parentID=\"-1\" restricted=\"true\">"_s.arg(id) + inner + u"</item>"_s);
}

QString mediaMetaData(const Speaker& speaker) {
    // A queue never reports stored metadata and always gives an empty CurrentURIMetaData; other
    // kinds return stored metadata when there is some.
    if (speaker.source.kind != SourceKind::queue && !speaker.source.metaData.isEmpty()) {
        return speaker.source.metaData;
    }
    switch (speaker.source.kind) {
    case SourceKind::none:
    case SourceKind::queue:
        return {};
    case SourceKind::track:
        return didlItem(u"-1"_s, element(u"dc:title"_s, speaker.source.track.title) +
                                     element(u"upnp:class"_s, u"object.item.audioItem.musicTrack"_s));
    case SourceKind::radio:
        return didlItem(u"-1"_s, element(u"dc:title"_s, speaker.source.station) +
                                     element(u"upnp:class"_s, u"object.item.audioItem.audioBroadcast"_s) +
                                     u"<desc id=\"cdudn\" nameSpace=\"urn:schemas-rinconnetworks-com:"
                                     "metadata-1-0/\">SA_RINCON65031_</desc>"_s);
    case SourceKind::tv:
        // The TV item uses its own id and the speaker's uuid as its title.
        return didlItem(u"spdif-input"_s, element(u"dc:title"_s, speaker.uuid()) +
                                              element(u"upnp:class"_s, u"object.item.audioItem"_s));
    case SourceKind::lineIn:
        return didlItem(u"-1"_s, element(u"dc:title"_s, speaker.room) +
                                     element(u"upnp:class"_s, u"object.item.audioItem.linein"_s));
    }
    return {};
}

QString streamContent(const Speaker& speaker, qint64 nowMs) {
    // While the stream is connecting, the marker replaces whatever content the source names.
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
    // A negative trackIndex counts as 0 and one past the end as the last track: a queue of 3 with
    // trackIndex 7 yields index 2. The pointer refers into the speaker and is valid only while
    // that speaker is unchanged.
    const auto index = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(speaker.trackIndex, 0)), 0,
                                               speaker.queue.size() - 1);
    return &speaker.queue[index];
}

QString didlLite(const QString& content) {
    // The content is inserted as is; callers escape it.
    return kDidlOpen + content + kDidlClose;
}

QString element(const QString& name, const QString& value) {
    // Only the value is escaped; the name goes in verbatim.
    return u"<%1>%2</%1>"_s.arg(name, xmlEscaped(value));
}

TransportState reportedTransport(const Speaker& speaker, qint64 nowMs) {
    // Only playing turns into transitioning; paused and stopped are reported as stored.
    if (speaker.transport == TransportState::playing && nowMs < speaker.transitionUntilMs) {
        return TransportState::transitioning;
    }
    return speaker.transport;
}

qint64 positionMs(const Speaker& speaker, qint64 nowMs) {
    qint64 position = speaker.positionMs;
    if (speaker.transport == TransportState::playing) {
        // Counting starts at the later of positionSinceMs and transitionUntilMs, so connecting
        // time does not advance the position. With 10000 stored, since 2000, transition until 5000
        // and now 8000, the position is 13000; a 12-second track caps it at 12000. A now before
        // the start adds nothing.
        const auto since = std::max(speaker.positionSinceMs, speaker.transitionUntilMs);
        position += std::max<qint64>(0, nowMs - since);
    }
    // Sources without a current track (radio, TV, line-in, none) are not capped.
    if (const auto* track = currentTrack(speaker)) {
        position = std::min<qint64>(position, qint64(track->durationSeconds) * 1000);
    }
    return position;
}

// Stores the current position and restarts counting from now, or from the end of a pending
// transition, so the next positionMs adds only new time.
void settlePosition(Speaker& speaker, qint64 nowMs) {
    speaker.positionMs = positionMs(speaker, nowMs);
    speaker.positionSinceMs = std::max(nowMs, speaker.transitionUntilMs);
}

// The kind decides: no source allows only Set, a queue allows seeking and skipping, a track allows
// seeking, radio allows pausing, and TV and line-in allow neither.
QStringList transportActions(const Speaker& speaker) {
    switch (speaker.source.kind) {
    case SourceKind::none:
        return {u"Set"_s};
    case SourceKind::queue:
        return {u"Set"_s,
                u"Stop"_s,
                u"Pause"_s,
                u"Play"_s,
                u"X_DLNA_SeekTime"_s,
                u"Next"_s,
                u"Previous"_s,
                u"X_DLNA_SeekTrackNr"_s};
    case SourceKind::radio:
        return {u"Set"_s, u"Stop"_s, u"Pause"_s, u"Play"_s};
    case SourceKind::track:
        return {u"Set"_s, u"Stop"_s, u"Pause"_s, u"Play"_s, u"X_DLNA_SeekTime"_s};
    case SourceKind::tv:
    case SourceKind::lineIn:
        return {u"Set"_s, u"Stop"_s, u"Play"_s};
    }
    return {};
}

Arguments mediaInfo(const Speaker& speaker) {
    // Live inputs report PlayMedium NONE, and every other source reports NETWORK.
    const bool live = speaker.source.kind == SourceKind::tv || speaker.source.kind == SourceKind::lineIn;
    // NrTracks is the queue's length for a queue, 1 for any other source, and 0 for none.
    int tracks = 0;
    if (speaker.source.kind == SourceKind::queue) {
        tracks = int(speaker.queue.size());
    } else if (speaker.source.kind != SourceKind::none) {
        tracks = 1;
    }
    return {
        {u"NrTracks"_s, QString::number(tracks)},
        {u"MediaDuration"_s, kNotImplemented},
        {u"CurrentURI"_s, sourceUri(speaker)},
        {u"CurrentURIMetaData"_s, mediaMetaData(speaker)},
        {u"NextURI"_s, QString()},
        {u"NextURIMetaData"_s, QString()},
        {u"PlayMedium"_s, live ? u"NONE"_s : u"NETWORK"_s},
        {u"RecordMedium"_s, kNotImplemented},
        {u"WriteStatus"_s, kNotImplemented},
    };
}

// A member points at its coordinator by uuid; every other field is fixed.
Arguments memberMediaInfo(const Speaker& coordinator) {
    return {
        {u"NrTracks"_s, u"1"_s},
        {u"MediaDuration"_s, kNotImplemented},
        {u"CurrentURI"_s, u"x-rincon:"_s + coordinator.uuid()},
        {u"CurrentURIMetaData"_s, QString()},
        {u"NextURI"_s, QString()},
        {u"NextURIMetaData"_s, QString()},
        {u"PlayMedium"_s, u"NETWORK"_s},
        {u"RecordMedium"_s, kNotImplemented},
        {u"WriteStatus"_s, kNotImplemented},
    };
}

// Defaults are track 0, duration 0:00:00 and empty URI and metadata. A queue or track source with
// no current track keeps them but still reports the elapsed RelTime.
Arguments positionInfo(const Speaker& speaker, qint64 nowMs) {
    int track = 0;
    QString duration = clockText(0);
    QString metaData;
    QString uri;
    QString relTime = clockText(positionMs(speaker, nowMs));
    switch (speaker.source.kind) {
    case SourceKind::none:
        // No source always reports position 0:00:00, whatever is stored.
        relTime = clockText(0);
        break;
    case SourceKind::queue:
    case SourceKind::track:
        if (const auto* current = currentTrack(speaker)) {
            // A queue reports the 1-based trackIndex, and a single track is always 1.
            track = speaker.source.kind == SourceKind::queue ? speaker.trackIndex + 1 : 1;
            duration = clockText(qint64(current->durationSeconds) * 1000);
            uri = trackUri(speaker, *current);
            metaData = didlItem(
                u"-1"_s,
                u"<res protocolInfo=\"sonos.com-spotify:*:audio/x-spotify:*\" duration=\"%1\">%2"
                "</res>"_s.arg(duration, xmlEscaped(uri)) +
                    element(u"r:streamContent"_s, QString()) + element(u"dc:title"_s, current->title) +
                    element(u"upnp:class"_s, u"object.item.audioItem.musicTrack"_s) +
                    element(u"dc:creator"_s, current->artist) + element(u"upnp:album"_s, current->album) +
                    (current->art.isEmpty() ? QString() : element(u"upnp:albumArtURI"_s, current->art)));
        }
        break;
    case SourceKind::radio:
        track = 1;
        uri = sourceUri(speaker);
        // Players put the stream's URI where a title would be; only r:streamContent says what is on.
        metaData = didlItem(
            u"-1"_s, u"<res protocolInfo=\"sonos.com-http:*:application/octet-stream:*\">%1</res>"_s.arg(
                         xmlEscaped(uri)) +
                         element(u"r:streamContent"_s, streamContent(speaker, nowMs)) +
                         element(u"r:radioShowMd"_s, QString()) + element(u"dc:title"_s, uri) +
                         element(u"upnp:class"_s, u"object.item"_s));
        break;
    case SourceKind::tv:
    case SourceKind::lineIn:
        track = 1;
        uri = sourceUri(speaker);
        // Live inputs report no duration or position.
        duration = kNotImplemented;
        relTime = kNotImplemented;
        metaData =
            didlItem(u"-1"_s, u"<res protocolInfo=\"x-rincon-stream:*:*:*\">%1</res>"_s.arg(xmlEscaped(uri)) +
                                  element(u"r:streamContent"_s, QString()) + element(u"dc:title"_s, uri) +
                                  element(u"upnp:class"_s, u"object.item"_s));
        break;
    }
    return {
        {u"Track"_s, QString::number(track)},
        {u"TrackDuration"_s, duration},
        {u"TrackMetaData"_s, metaData},
        {u"TrackURI"_s, uri},
        {u"RelTime"_s, relTime},
        {u"AbsTime"_s, kNotImplemented},
        {u"RelCount"_s, QString::number(kUnknownCount)},
        {u"AbsCount"_s, QString::number(kUnknownCount)},
    };
}

// Negative times count as 0. Hours are unpadded, and minutes and seconds take two digits: 3723500
// ms gives 3723 s and "1:02:03".
QString clockText(qint64 ms) {
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    return u"%1:%2:%3"_s.arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace tessary::sim
