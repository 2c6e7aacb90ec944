#include "shell/MPRISProperties.h"

#include <QDBusObjectPath>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

// MPRIS wants an object path naming the current track; we publish one entry, the active target, so one
// constant path serves (the reserved NoTrack path would tell hosts there is nothing to show).
const QString kTrackID = u"/org/tessary/Tessary2/NowPlaying"_s;

QVariantMap metadata(const std::optional<QString>& title) {
    if (!title) {
        return {};
    }
    return {
        {u"mpris:trackid"_s, QVariant::fromValue(QDBusObjectPath(kTrackID))},
        {u"xesam:title"_s, *title},
    };
}

} // namespace

PlaybackStatus playbackStatus(TransportState transport) {
    switch (transport) {
    case TransportState::playing:
        return PlaybackStatus::playing;
    case TransportState::paused:
        return PlaybackStatus::paused;
    case TransportState::stopped:
    case TransportState::transitioning:
    case TransportState::unknown:
        break;
    }
    return PlaybackStatus::stopped;
}

QString playbackStatusText(PlaybackStatus status) {
    switch (status) {
    case PlaybackStatus::playing:
        return u"Playing"_s;
    case PlaybackStatus::paused:
        return u"Paused"_s;
    case PlaybackStatus::stopped:
        break;
    }
    return u"Stopped"_s;
}

NowPlayingProperties nowPlayingProperties(MediaKeysState state, const std::optional<QString>& title,
                                          TransportState transport) {
    if (state == MediaKeysState::disabled || !title) {
        return {};
    }
    return {.status = playbackStatus(transport), .title = title};
}

QVariantMap rootProperties() {
    return {
        {u"Identity"_s, u"Tessary2"_s},
        {u"DesktopEntry"_s, u"org.tessary.Tessary2"_s},
        {u"CanQuit"_s, false},
        {u"CanRaise"_s, false},
        {u"HasTrackList"_s, false},
        {u"SupportedUriSchemes"_s, QStringList{}},
        {u"SupportedMimeTypes"_s, QStringList{}},
    };
}

QVariantMap playerProperties(const NowPlayingProperties& nowPlaying) {
    // Every command is offered: whether it can be carried out is the controller's call at the moment the
    // key arrives. Rate, volume and position are fixed values hosts expect to find; nothing can be set.
    return {
        {u"PlaybackStatus"_s, playbackStatusText(nowPlaying.status)},
        {u"Metadata"_s, metadata(nowPlaying.title)},
        {u"CanControl"_s, true},
        {u"CanPlay"_s, true},
        {u"CanPause"_s, true},
        {u"CanGoNext"_s, true},
        {u"CanGoPrevious"_s, true},
        {u"CanSeek"_s, false},
        {u"Rate"_s, 1.0},
        {u"MinimumRate"_s, 1.0},
        {u"MaximumRate"_s, 1.0},
        {u"Volume"_s, 1.0},
        {u"Position"_s, qint64(0)},
    };
}

QVariantMap changedPlayerProperties(const NowPlayingProperties& before, const NowPlayingProperties& after) {
    QVariantMap changed;
    if (before.status != after.status) {
        changed.insert(u"PlaybackStatus"_s, playbackStatusText(after.status));
    }
    if (before.title != after.title) {
        changed.insert(u"Metadata"_s, metadata(after.title));
    }
    return changed;
}

} // namespace tessary
