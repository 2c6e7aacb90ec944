#include "core/MediaMetadata.h"

#include <QCryptographicHash>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

// Every field with its presence and length, so that no two different tracks write the same bytes.
void addField(QCryptographicHash& hash, const std::optional<QString>& field) {
    if (!field) {
        hash.addData("-");
        return;
    }
    const QByteArray bytes = field->toUtf8();
    hash.addData(QByteArray::number(bytes.size()) + ':');
    hash.addData(bytes);
}

// Hosts start the picture, length and progress anew when the track id changes, so it must follow what the
// track is and nothing else: the target, and what the speaker says of the track apart from its position.
QString trackID(const std::optional<QString>& targetLabel, const NowPlaying& playing) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto* field :
         {&targetLabel, &playing.source, &playing.title, &playing.artist, &playing.album, &playing.artURI}) {
        addField(hash, *field);
    }
    addField(hash,
             playing.duration ? std::optional(QString::number(playing.duration->count())) : std::nullopt);
    // Hex digits are among the few characters an object path element may hold.
    return u"/org/tessary/Tessary2/track/"_s + QString::fromLatin1(hash.result().toHex().left(32));
}

} // namespace

std::optional<MediaMetadata> mediaMetadata(const std::optional<QString>& targetLabel,
                                           const NowPlaying& nowPlaying,
                                           const std::optional<QString>& artFileURL) {
    if (!targetLabel) {
        return std::nullopt;
    }
    MediaMetadata metadata;
    metadata.trackID = trackID(targetLabel, nowPlaying);
    metadata.title = nowPlaying.title.value_or(nowPlaying.source.value_or(*targetLabel));
    // The hosts' second line says where it plays when no artist is known; not twice when the title already
    // is the label.
    metadata.artist = nowPlaying.artist;
    if (!metadata.artist && metadata.title != *targetLabel) {
        metadata.artist = targetLabel;
    }
    metadata.album = nowPlaying.album;
    if (nowPlaying.duration && *nowPlaying.duration > Duration::zero()) {
        metadata.lengthMicroseconds =
            std::chrono::duration_cast<std::chrono::microseconds>(*nowPlaying.duration).count();
    }
    metadata.artURL = artFileURL;
    return metadata;
}

std::optional<int> speakerVolume(double desktopVolume) {
    if (std::isnan(desktopVolume)) {
        return std::nullopt;
    }
    // Clamped before scaling, so that no huge double is converted to int.
    return static_cast<int>(std::lround(std::clamp(desktopVolume, 0.0, 1.0) * 100.0));
}

double desktopVolume(int speakerVolume) {
    return std::clamp(speakerVolume, 0, 100) / 100.0;
}

LoopStatus loopStatus(std::optional<PlayMode> mode) {
    if (!mode) {
        return LoopStatus::none;
    }
    switch (*mode) {
    case PlayMode::repeatAll:
    case PlayMode::shuffle:
        return LoopStatus::playlist;
    case PlayMode::repeatOne:
    case PlayMode::shuffleRepeatOne:
        return LoopStatus::track;
    case PlayMode::normal:
    case PlayMode::shuffleNoRepeat:
        break;
    }
    return LoopStatus::none;
}

QString loopStatusText(LoopStatus status) {
    switch (status) {
    case LoopStatus::track:
        return u"Track"_s;
    case LoopStatus::playlist:
        return u"Playlist"_s;
    case LoopStatus::none:
        break;
    }
    return u"None"_s;
}

bool shuffleOn(std::optional<PlayMode> mode) {
    return mode && isShuffle(*mode);
}

MediaControls mediaControls(const std::optional<PlaybackCapabilities>& capabilities) {
    if (!capabilities) {
        return {};
    }
    const bool unknown = !capabilities->actionsKnown;
    return {
        .canPlay = unknown || capabilities->canPlay,
        // A live source (TV, line-in) offers Stop where others pause; the play/pause toggle stops it.
        .canPause = unknown || capabilities->canPause || capabilities->canStop,
        .canGoNext = unknown || capabilities->canNext,
        .canGoPrevious = unknown || capabilities->canPrevious,
        .canShuffle = capabilities->showsShuffle(),
    };
}

} // namespace tessary
