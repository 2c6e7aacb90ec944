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
#include "app/AppModel.h"

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tessary {

// Stop has no command of its own: it is delivered as pause.
class MediaKeys {
public:
    using MediaCommand = AppModel::MediaCommand;
    using CommandHandler = std::function<void(MediaCommand)>;

    static constexpr QLatin1StringView serviceName{"org.mpris.MediaPlayer2.tessary"};
    static constexpr QLatin1StringView objectPath{"/org/mpris/MediaPlayer2"};

    explicit MediaKeys(CommandHandler onCommand, QDBusConnection bus = QDBusConnection::sessionBus());
    ~MediaKeys();
    MediaKeys(const MediaKeys&) = delete;
    MediaKeys& operator=(const MediaKeys&) = delete;

    // Takes the bus name and serves the object; false (and logged) when either cannot be had, e.g. another
    // instance owns the name. Calling it while enabled changes nothing.
    bool enable();
    // Publishes "stopped, nothing playing", then withdraws the object and releases the name.
    void disable();
    [[nodiscard]] MediaKeysState state() const { return state_; }

    // The active target's label (absent without one) and its transport state; hosts are told of what changed.
    void updateNowPlaying(const std::optional<QString>& title, TransportState transport);

private:
    class PlayerObject;

    void publish(const NowPlayingProperties& next);

    QDBusConnection bus_;
    std::unique_ptr<PlayerObject> object_;
    MediaKeysState state_ = MediaKeysState::disabled;
    NowPlayingProperties published_;
};

} // namespace tessary
