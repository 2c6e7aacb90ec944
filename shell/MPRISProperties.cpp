/*
 * Turns the controller's media-keys feed into MPRIS property values. nowPlayingProperties yields
 * defaults (stopped, no metadata, zero volume, no controls) while disabled or without metadata, so
 * nothing looks playable then. playerProperties and changedPlayerProperties both start from
 * announcedProperties, so a change set only ever holds keys that GetAll also returns. The constant
 * properties are added only for GetAll and are never reported as changed. Position is computed per
 * read rather than stored.
 */
#include "shell/MPRISProperties.h"

#include <QDBusObjectPath>
#include <QStringList>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

PlaybackStatus playbackStatus(TransportState transport) {
    switch (transport) {
    case TransportState::playing:
        return PlaybackStatus::playing;
    case TransportState::paused:
        return PlaybackStatus::paused;
    case TransportState::stopped:
    // Transitioning and unknown fall through to the stopped status below, the same as stopped
    // itself.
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

NowPlayingProperties nowPlayingProperties(MediaKeysState state, const MediaKeysFeed& feed) {
    // Without metadata even a playing feed publishes the defaults, including its controls.
    if (state == MediaKeysState::disabled || !feed.metadata) {
        return {};
    }
    return {.status = playbackStatus(feed.transport),
            .metadata = feed.metadata,
            .volume = feed.volume ? desktopVolume(*feed.volume) : 0.0,
            .controls = feed.controls,
            .loop = feed.loop,
            .shuffle = feed.shuffle};
}

qint64 positionProperty(MediaKeysState state, const MediaKeysFeed& feed, Instant now) {
    // trackPosition gives an optional value, so every case without a position reads as zero. For
    // example, 2.5 s becomes 2500000 µs.
    const auto position =
        state == MediaKeysState::enabled && feed.metadata ? trackPosition(feed, now) : std::nullopt;
    return std::chrono::duration_cast<std::chrono::microseconds>(position.value_or(Duration::zero())).count();
}

QVariantMap metadataMap(const std::optional<MediaMetadata>& metadata) {
    if (!metadata) {
        return {};
    }
    // The track id is wrapped as a QDBusObjectPath so it is sent as an object path, not a string.
    // The title is always present; the optional keys are added only when they hold a value.
    QVariantMap map{
        {u"mpris:trackid"_s, QVariant::fromValue(QDBusObjectPath(metadata->trackID))},
        {u"xesam:title"_s, metadata->title},
    };
    if (metadata->artist) {
        // The single artist goes into a one-element list, since xesam:artist is a list of strings.
        map.insert(u"xesam:artist"_s, QStringList{*metadata->artist});
    }
    if (metadata->album) {
        map.insert(u"xesam:album"_s, *metadata->album);
    }
    if (metadata->lengthMicroseconds) {
        // The cast makes the length go out as a 64-bit integer whatever type the field has.
        map.insert(u"mpris:length"_s, qint64(*metadata->lengthMicroseconds));
    }
    if (metadata->artURL) {
        map.insert(u"mpris:artUrl"_s, *metadata->artURL);
    }
    return map;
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

namespace {

// Every property hosts are told of when it changes.
QVariantMap announcedProperties(const NowPlayingProperties& nowPlaying) {
    const MediaControls& controls = nowPlaying.controls;
    return {
        {u"PlaybackStatus"_s, playbackStatusText(nowPlaying.status)},
        {u"Metadata"_s, metadataMap(nowPlaying.metadata)},
        {u"Volume"_s, nowPlaying.volume},
        {u"LoopStatus"_s, loopStatusText(nowPlaying.loop)},
        {u"Shuffle"_s, nowPlaying.shuffle},
        {u"CanPlay"_s, controls.canPlay},
        {u"CanPause"_s, controls.canPause},
        {u"CanGoNext"_s, controls.canGoNext},
        {u"CanGoPrevious"_s, controls.canGoPrevious},
    };
}

} // namespace

QVariantMap playerProperties(const NowPlayingProperties& nowPlaying) {
    // The rate is fixed and seeking is not offered: a speaker group is no local file.
    QVariantMap properties = announcedProperties(nowPlaying);
    // These keys do not overlap the announced ones, so merging them only adds entries.
    properties.insert(QVariantMap{
        {u"CanControl"_s, true},
        {u"CanSeek"_s, false},
        {u"Rate"_s, 1.0},
        {u"MinimumRate"_s, 1.0},
        {u"MaximumRate"_s, 1.0},
    });
    return properties;
}

QVariantMap changedPlayerProperties(const NowPlayingProperties& before, const NowPlayingProperties& after) {
    const QVariantMap old = announcedProperties(before);
    QVariantMap changed = announcedProperties(after);
    // Both maps come from announcedProperties and hold the same keys, so each entry is compared
    // with its old value. erase returns the next position. If only the volume went from 0.3 to
    // 0.5, just Volume remains.
    for (auto value = changed.begin(); value != changed.end();) {
        value = old.value(value.key()) == value.value() ? changed.erase(value) : std::next(value);
    }
    return changed;
}

} // namespace tessary
