#include "shell/MediaKeys.h"

#include "platform/Log.h"
#include "shell/DBusObject.h"
#include "shell/MediaPlayerObject.h"

#include "MediaPlayerAdaptor.h"       // generated from shell/interfaces
#include "MediaPlayerPlayerAdaptor.h" // generated from shell/interfaces

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QMetaObject>
#include <QStringList>

#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

constexpr auto kPlayerInterface = "org.mpris.MediaPlayer2.Player"_L1;
constexpr auto kPropertiesInterface = "org.freedesktop.DBus.Properties"_L1;

// What each player method does: a command for the controller, or nothing (seeking and opening URIs make no
// sense for a speaker group, but hosts call them and expect an answer).
struct PlayerMethod {
    QLatin1StringView name;
    std::optional<MediaCommand> command;
};
constexpr std::array kPlayerMethods{
    PlayerMethod{"Play"_L1, MediaCommand::play},
    PlayerMethod{"Pause"_L1, MediaCommand::pause},
    PlayerMethod{"PlayPause"_L1, MediaCommand::toggle},
    // A speaker stopped and one paused look alike to the listener; pause keeps the queue position.
    PlayerMethod{"Stop"_L1, MediaCommand::pause},
    PlayerMethod{"Next"_L1, MediaCommand::next},
    PlayerMethod{"Previous"_L1, MediaCommand::previous},
    PlayerMethod{"Seek"_L1, std::nullopt},
    PlayerMethod{"SetPosition"_L1, std::nullopt},
    PlayerMethod{"OpenUri"_L1, std::nullopt},
};
} // namespace

MediaKeys::MediaKeys(CommandHandler onCommand, SettingHandler onSetting, const Executor& clock,
                     QDBusConnection bus)
    : bus_(std::move(bus)), clock_(clock), onCommand_(std::move(onCommand)), onSetting_(std::move(onSetting)),
      object_(std::make_unique<MediaPlayerObject>(
          [this](QLatin1StringView method) { called(method); },
          // Only while what was last published has a track: a player just enabled shows none yet.
          [this] { return published_.metadata ? positionProperty(state_, feed_, clock_.now()) : 0; })),
      nameWatch_(std::make_unique<QDBusServiceWatcher>(QString(serviceName), bus_,
                                                       QDBusServiceWatcher::WatchForUnregistration)) {
    new MediaPlayerAdaptor(object_.get());
    new MediaPlayerPlayerAdaptor(object_.get());
    exported_ = std::make_unique<DBusObject>(bus_, QString(objectPath), *object_);
    exported_->setProperties(rootProperties());
    exported_->setProperties(playerProperties(published_));
    exported_->setWriteHandler(
        [this](const QString& property, const QVariant& value) { written(property, value); });
    QObject::connect(nameWatch_.get(), &QDBusServiceWatcher::serviceUnregistered, nameWatch_.get(),
                     [this] { nameFreed(); });
}

MediaKeys::~MediaKeys() {
    disable();
}

void MediaKeys::called(QLatin1StringView method) {
    for (const auto& known : kPlayerMethods) {
        if (known.name == method && known.command) {
            // Answered at once; the controller sees the command in a later turn of the event loop, never
            // inside the bus's dispatch. Dropped with the object if it goes first.
            QMetaObject::invokeMethod(
                object_.get(), [this, command = *known.command] { onCommand_(command); },
                Qt::QueuedConnection);
        }
    }
}

void MediaKeys::written(const QString& property, const QVariant& value) {
    std::optional<MediaSetting> setting;
    if (property == u"Volume"_s) {
        // Out of range is clamped as MPRIS asks; NaN names no volume at all.
        const auto level = speakerVolume(value.toDouble());
        if (!level) {
            exported_->refuseCall(QDBusError::InvalidArgs, u"Volume must be a number"_s);
            return;
        }
        setting = MediaSetting::volume(*level);
    } else if (property == u"Shuffle"_s) {
        if (!published_.controls.canShuffle) {
            exported_->refuseCall(QDBusError::NotSupported, u"Shuffle is not available for what plays now"_s);
            return;
        }
        setting = MediaSetting::shuffle(value.toBool() ? Shuffle::on : Shuffle::off);
    }
    if (setting) {
        QMetaObject::invokeMethod(
            object_.get(), [this, setting = *setting] { onSetting_(setting); }, Qt::QueuedConnection);
    }
}

bool MediaKeys::enable() {
    if (state_ == MediaKeysState::enabled) {
        return true;
    }
    return serve();
}

bool MediaKeys::serve() {
    waitingForName_ = false;
    // The object first, so that a host reacting to the new name finds it there.
    if (!exported_->serve()) {
        Log::app().error("media keys: cannot serve %{public}s: %{public}s", QString(objectPath),
                         bus_.lastError().message());
        return false;
    }
    if (!bus_.registerService(QString(serviceName))) {
        Log::app().error("media keys: cannot own %{public}s: %{public}s; taking it when it becomes free",
                         QString(serviceName), bus_.lastError().message());
        exported_->withdraw();
        waitingForName_ = true;
        // The owner may have let go between the refusal and now, with no news to come.
        if (!bus_.interface()->isServiceRegistered(QString(serviceName)).value()) {
            QMetaObject::invokeMethod(
                nameWatch_.get(), [this] { nameFreed(); }, Qt::QueuedConnection);
        }
        return false;
    }
    state_ = MediaKeysState::enabled;
    return true;
}

void MediaKeys::nameFreed() {
    // No redraw follows on its own: what the delegate last gave is published at once.
    if (waitingForName_ && state_ == MediaKeysState::disabled && serve()) {
        publish(nowPlayingProperties(state_, feed_));
    }
}

void MediaKeys::disable() {
    waitingForName_ = false;
    if (state_ == MediaKeysState::disabled) {
        return;
    }
    publish({});
    bus_.unregisterService(QString(serviceName));
    exported_->withdraw();
    state_ = MediaKeysState::disabled;
}

void MediaKeys::update(const MediaKeysFeed& feed) {
    feed_ = feed;
    publish(nowPlayingProperties(state_, feed));
}

void MediaKeys::publish(const NowPlayingProperties& next) {
    const QVariantMap changed = changedPlayerProperties(published_, next);
    published_ = next;
    exported_->setProperties(changed);
    if (changed.isEmpty() || state_ == MediaKeysState::disabled) {
        return;
    }
    exported_->emitSignal(kPropertiesInterface, u"PropertiesChanged"_s,
                          {QString(kPlayerInterface), changed, QStringList{}});
}

} // namespace tessary
