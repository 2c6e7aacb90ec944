// MediaKeys: the program as an MPRIS 2 player on the session bus, which is where desktops send the keyboard's
// media keys. While enabled it owns org.mpris.MediaPlayer2.tessary, serves /org/mpris/MediaPlayer2 (root and
// player interfaces) and publishes the active target's label and playback status; each command a host
// sends is handed to the owner's callback in a later turn of the event loop, so the bus call is answered at
// once and the controller judges the command against its state at the moment it runs.
//
// Threads and ownership: lives on the main thread, which must run a Qt event loop; owned by the application
// delegate for the program's lifetime. Not copyable.
#pragma once

#include "shell/MPRISProperties.h"

#include "SonosKit/PlaybackState.h"
#include "core/MediaCommand.h"

#include <QDBusConnection>
#include <QString>

QT_BEGIN_NAMESPACE
class QDBusServiceWatcher;
QT_END_NAMESPACE

#include <functional>
#include <memory>
#include <optional>

namespace tessary {

class DBusObject;
class MediaPlayerObject;

// Stop has no command of its own: it is delivered as pause.
class MediaKeys {
public:
    using CommandHandler = std::function<void(MediaCommand)>;

    static constexpr QLatin1StringView serviceName{"org.mpris.MediaPlayer2.tessary"};
    static constexpr QLatin1StringView objectPath{"/org/mpris/MediaPlayer2"};

    explicit MediaKeys(CommandHandler onCommand, QDBusConnection bus = QDBusConnection::sessionBus());
    ~MediaKeys();
    MediaKeys(const MediaKeys&) = delete;
    MediaKeys& operator=(const MediaKeys&) = delete;

    // Takes the bus name and serves the object; false (and logged) when either cannot be had, e.g. another
    // program owns the name. Then it waits for that owner to let the name go (NameOwnerChanged) and takes it
    // then, without being asked again: the delegate calls this once per change of the setting, never per
    // redraw. Calling it while enabled changes nothing.
    bool enable();
    // Publishes "stopped, nothing playing", then withdraws the object and releases the name; also stops
    // waiting for the name.
    void disable();
    [[nodiscard]] MediaKeysState state() const { return state_; }
    // enable() found the name taken and waits for it to become free.
    [[nodiscard]] bool waitingForName() const { return waitingForName_; }

    // The active target's label (absent without one) and its transport state; hosts are told of what changed.
    void updateNowPlaying(const std::optional<QString>& title, TransportState transport);

private:
    bool serve();
    void called(QLatin1StringView method);
    void nameFreed();
    void publish(const NowPlayingProperties& next);

    QDBusConnection bus_;
    CommandHandler onCommand_;
    std::unique_ptr<MediaPlayerObject> object_;
    std::unique_ptr<DBusObject> exported_;
    MediaKeysState state_ = MediaKeysState::disabled;
    NowPlayingProperties published_;
    // The latest now-playing the delegate gave, published when a name that was taken becomes ours.
    std::optional<QString> title_;
    TransportState transport_ = TransportState::unknown;
    bool waitingForName_ = false;
    // Tells when the name is let go; it lives as long as this object (QtDBus may hold news for it).
    std::unique_ptr<QDBusServiceWatcher> nameWatch_;
};

} // namespace tessary
