// MediaKeys: the program as an MPRIS 2 player on the session bus, which is where desktops send the keyboard's
// media keys and from which they draw their media controls. While enabled it owns
// org.mpris.MediaPlayer2.tessary, serves /org/mpris/MediaPlayer2 (root and player interfaces) and publishes
// the controller's media-keys feed: what plays, its art, the status, volume, loop and shuffle, and which
// commands are offered. Each command a host sends, and each volume or shuffle it writes, is handed to the
// owner's callbacks in a later turn of the event loop, so the bus call is answered at once and the controller
// judges it against its state at the moment it runs. A write that names no value (a NaN volume) or shuffle
// where what plays has none is refused at once.
//
// Threads and ownership: lives on the main thread, which must run a Qt event loop; owned by the application
// delegate for the program's lifetime. Not copyable.
#pragma once

#include "shell/MPRISProperties.h"

#include "SonosKit/PlaybackState.h"
#include "core/MediaCommand.h"
#include "platform/Executor.h"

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
    using SettingHandler = std::function<void(const MediaSetting&)>;

    static constexpr QLatin1StringView serviceName{"org.mpris.MediaPlayer2.tessary"};
    static constexpr QLatin1StringView objectPath{"/org/mpris/MediaPlayer2"};

    // `clock` tells the time at which a host reads the position; it must outlive this object.
    MediaKeys(CommandHandler onCommand, SettingHandler onSetting, const Executor& clock,
              QDBusConnection bus = QDBusConnection::sessionBus());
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

    // What the controller's feed says now; hosts are told of what changed (the position excepted).
    void update(const MediaKeysFeed& feed);

private:
    bool serve();
    void called(QLatin1StringView method);
    void written(const QString& property, const QVariant& value);
    void nameFreed();
    void publish(const NowPlayingProperties& next);

    QDBusConnection bus_;
    const Executor& clock_;
    CommandHandler onCommand_;
    SettingHandler onSetting_;
    std::unique_ptr<MediaPlayerObject> object_;
    std::unique_ptr<DBusObject> exported_;
    MediaKeysState state_ = MediaKeysState::disabled;
    NowPlayingProperties published_;
    // The latest feed the delegate gave, published when a name that was taken becomes ours.
    MediaKeysFeed feed_;
    bool waitingForName_ = false;
    // Tells when the name is let go; it lives as long as this object (QtDBus may hold news for it).
    std::unique_ptr<QDBusServiceWatcher> nameWatch_;
};

} // namespace tessary
