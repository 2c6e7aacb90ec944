// The media-keys player's object on the bus: the methods of org.mpris.MediaPlayer2 and
// org.mpris.MediaPlayer2.Player under the interfaces' own names, for the adaptors generated from
// shell/interfaces. Each call is handed on by name; the properties are the object's dynamic properties,
// which its MediaKeys keeps through DBusObject, but for Position, which moves on its own and is asked of its
// source each time it is read.
//
// Threading: the main thread. Owned by its MediaKeys; not copyable.
#pragma once

#include <QDBusObjectPath>
#include <QLatin1StringView>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

namespace tessary {

class MediaPlayerObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(qlonglong Position READ position)
public:
    using CallHandler = std::function<void(QLatin1StringView method)>;
    using PositionSource = std::function<qlonglong()>;

    MediaPlayerObject(CallHandler onCall, PositionSource position)
        : onCall_(std::move(onCall)), position_(std::move(position)) {}

    qlonglong position() const { return position_(); }

public Q_SLOTS:
    // NOLINTBEGIN(readability-identifier-naming): the interfaces' method names
    void Raise() { onCall_(QLatin1StringView("Raise")); }
    void Quit() { onCall_(QLatin1StringView("Quit")); }
    void Play() { onCall_(QLatin1StringView("Play")); }
    void Pause() { onCall_(QLatin1StringView("Pause")); }
    void PlayPause() { onCall_(QLatin1StringView("PlayPause")); }
    void Stop() { onCall_(QLatin1StringView("Stop")); }
    void Next() { onCall_(QLatin1StringView("Next")); }
    void Previous() { onCall_(QLatin1StringView("Previous")); }
    void Seek(qlonglong /*offset*/) { onCall_(QLatin1StringView("Seek")); }
    void SetPosition(const QDBusObjectPath& /*track*/, qlonglong /*position*/) {
        onCall_(QLatin1StringView("SetPosition"));
    }
    void OpenUri(const QString& /*uri*/) { onCall_(QLatin1StringView("OpenUri")); }
    // NOLINTEND(readability-identifier-naming)

private:
    CallHandler onCall_;
    PositionSource position_;
};

} // namespace tessary
