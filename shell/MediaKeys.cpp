#include "shell/MediaKeys.h"

#include "platform/Log.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMetaObject>
#include <QStringList>

#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

constexpr auto kRootInterface = "org.mpris.MediaPlayer2"_L1;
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
// The root interface's methods; CanRaise and CanQuit are false, so both do nothing.
constexpr std::array kRootMethods{"Raise"_L1, "Quit"_L1};

constexpr auto kIntrospection = R"(<interface name="org.mpris.MediaPlayer2">
  <method name="Raise"/>
  <method name="Quit"/>
  <property name="Identity" type="s" access="read"/>
  <property name="DesktopEntry" type="s" access="read"/>
  <property name="CanQuit" type="b" access="read"/>
  <property name="CanRaise" type="b" access="read"/>
  <property name="HasTrackList" type="b" access="read"/>
  <property name="SupportedUriSchemes" type="as" access="read"/>
  <property name="SupportedMimeTypes" type="as" access="read"/>
</interface>
<interface name="org.mpris.MediaPlayer2.Player">
  <method name="Play"/>
  <method name="Pause"/>
  <method name="PlayPause"/>
  <method name="Stop"/>
  <method name="Next"/>
  <method name="Previous"/>
  <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
  <method name="SetPosition">
    <arg name="TrackId" type="o" direction="in"/><arg name="Position" type="x" direction="in"/>
  </method>
  <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
  <signal name="Seeked"><arg name="Position" type="x"/></signal>
  <property name="PlaybackStatus" type="s" access="read"/>
  <property name="Metadata" type="a{sv}" access="read"/>
  <property name="CanControl" type="b" access="read"/>
  <property name="CanPlay" type="b" access="read"/>
  <property name="CanPause" type="b" access="read"/>
  <property name="CanGoNext" type="b" access="read"/>
  <property name="CanGoPrevious" type="b" access="read"/>
  <property name="CanSeek" type="b" access="read"/>
  <property name="Rate" type="d" access="read"/>
  <property name="MinimumRate" type="d" access="read"/>
  <property name="MaximumRate" type="d" access="read"/>
  <property name="Volume" type="d" access="read"/>
  <property name="Position" type="x" access="read">
    <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
  </property>
</interface>
)"_L1;

} // namespace

// The object on the bus. A virtual object rather than adaptors: the D-Bus member names are the protocol's
// (PascalCase), and PropertiesChanged has to be sent by hand anyway.
class MediaKeys::PlayerObject final : public QDBusVirtualObject {
public:
    PlayerObject(const MediaKeys& owner, CommandHandler onCommand)
        : owner_(owner), onCommand_(std::move(onCommand)) {}

    QString introspect(const QString&) const override { return kIntrospection; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage) {
            return false;
        }
        const QString interface = message.interface();
        if (interface == kPropertiesInterface) {
            connection.send(answerProperties(message));
            return true;
        }
        // A call may leave the interface out; the member names of the two interfaces do not overlap.
        if (interface.isEmpty() || interface == kPlayerInterface) {
            for (const auto& method : kPlayerMethods) {
                if (message.member() == method.name) {
                    if (method.command) {
                        post(*method.command);
                    }
                    connection.send(message.createReply());
                    return true;
                }
            }
        }
        if (interface.isEmpty() || interface == kRootInterface) {
            for (const auto name : kRootMethods) {
                if (message.member() == name) {
                    connection.send(message.createReply());
                    return true;
                }
            }
        }
        return false;
    }

private:
    // Answered at once; the controller sees the command in a later turn of the event loop, never inside the
    // bus's dispatch. Dropped with this object if it goes first.
    void post(MediaCommand command) {
        QMetaObject::invokeMethod(
            this, [this, command] { onCommand_(command); }, Qt::QueuedConnection);
    }

    QDBusMessage answerProperties(const QDBusMessage& message) const {
        const QVariantList arguments = message.arguments();
        const QString interface = arguments.value(0).toString();
        QVariantMap properties;
        if (interface == kRootInterface) {
            properties = rootProperties();
        } else if (interface == kPlayerInterface) {
            properties = playerProperties(owner_.published_);
        } else {
            return message.createErrorReply(QDBusError::UnknownInterface, u"no interface "_s + interface);
        }
        if (message.member() == "GetAll"_L1) {
            return message.createReply(QVariant(properties));
        }
        const QString name = arguments.value(1).toString();
        if (message.member() == "Get"_L1) {
            const auto found = properties.constFind(name);
            if (found == properties.constEnd()) {
                return message.createErrorReply(QDBusError::UnknownProperty, u"no property "_s + name);
            }
            return message.createReply(QVariant::fromValue(QDBusVariant(*found)));
        }
        if (message.member() == "Set"_L1 && properties.contains(name)) {
            return message.createErrorReply(QDBusError::PropertyReadOnly, name + u" is read-only"_s);
        }
        return message.createErrorReply(QDBusError::UnknownMethod, u"no such call"_s);
    }

    const MediaKeys& owner_;
    CommandHandler onCommand_;
};

MediaKeys::MediaKeys(CommandHandler onCommand, QDBusConnection bus)
    : bus_(std::move(bus)), object_(std::make_unique<PlayerObject>(*this, std::move(onCommand))),
      nameWatch_(std::make_unique<QDBusServiceWatcher>(QString(serviceName), bus_,
                                                       QDBusServiceWatcher::WatchForUnregistration)) {
    QObject::connect(nameWatch_.get(), &QDBusServiceWatcher::serviceUnregistered, nameWatch_.get(),
                     [this] { nameFreed(); });
}

MediaKeys::~MediaKeys() {
    disable();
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
    if (!bus_.registerVirtualObject(QString(objectPath), object_.get())) {
        Log::app().error("media keys: cannot serve %{public}s: %{public}s", QString(objectPath),
                         bus_.lastError().message());
        return false;
    }
    if (!bus_.registerService(QString(serviceName))) {
        Log::app().error("media keys: cannot own %{public}s: %{public}s; taking it when it becomes free",
                         QString(serviceName), bus_.lastError().message());
        bus_.unregisterObject(QString(objectPath));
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
        publish(nowPlayingProperties(state_, title_, transport_));
    }
}

void MediaKeys::disable() {
    waitingForName_ = false;
    if (state_ == MediaKeysState::disabled) {
        return;
    }
    publish({});
    bus_.unregisterService(QString(serviceName));
    bus_.unregisterObject(QString(objectPath));
    state_ = MediaKeysState::disabled;
}

void MediaKeys::updateNowPlaying(const std::optional<QString>& title, TransportState transport) {
    title_ = title;
    transport_ = transport;
    publish(nowPlayingProperties(state_, title, transport));
}

void MediaKeys::publish(const NowPlayingProperties& next) {
    const QVariantMap changed = changedPlayerProperties(published_, next);
    published_ = next;
    if (changed.isEmpty() || state_ == MediaKeysState::disabled) {
        return;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(QString(objectPath), kPropertiesInterface, u"PropertiesChanged"_s);
    signal << QString(kPlayerInterface) << changed << QStringList{};
    bus_.send(signal);
}

} // namespace tessary
