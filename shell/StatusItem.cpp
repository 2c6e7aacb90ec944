#include "shell/StatusItem.h"

#include "platform/Log.h"
#include "shell/DBusSignalRelay.h"
#include "shell/HostScroll.h"

#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QVariantMap>
#include <QWheelEvent>

#include <functional>
#include <utility>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

// (iiay): one size of an icon.
QDBusArgument& operator<<(QDBusArgument& argument, const IconImage& icon) {
    argument.beginStructure();
    argument << icon.width << icon.height << icon.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, IconImage& icon) {
    argument.beginStructure();
    argument >> icon.width >> icon.height >> icon.argb;
    argument.endStructure();
    return argument;
}

// (sa(iiay)ss): icon name, icon sizes, title, text.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusToolTip& toolTip) {
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.iconImages << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusToolTip& toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.iconImages >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

namespace {

const auto kPropertiesInterface = u"org.freedesktop.DBus.Properties"_s;

QString itemInterface() {
    return QString::fromLatin1(StatusItem::interfaceName);
}

// The interface as hosts introspect it.
QString introspection() {
    return uR"xml(  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="IconAccessibleDesc" type="s" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="AttentionAccessibleDesc" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <method name="XAyatanaSecondaryActivate"><arg name="timestamp" type="u" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
)xml"_s;
}

// Sends `call` and hands its answer (a reply or an error) to `onAnswer` in a later turn of the event loop;
// nothing arrives once `context` is gone.
void callThen(const QDBusConnection& bus, const QDBusMessage& call, QObject* context,
              std::function<void(const QDBusMessage&)> onAnswer) {
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, context,
                     [onAnswer = std::move(onAnswer)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         onAnswer(finished->reply());
                     });
}

// The argument types of each method hosts call; a null string for a method the item does not have.
QString methodSignature(const QString& member) {
    static const QHash<QString, QString> signatures{
        {u"Activate"_s, u"ii"_s},    {u"SecondaryActivate"_s, u"ii"_s},
        {u"ContextMenu"_s, u"ii"_s}, {u"XAyatanaSecondaryActivate"_s, u"u"_s},
        {u"Scroll"_s, u"is"_s},      {u"ProvideXdgActivationToken"_s, u"s"_s},
    };
    return signatures.value(member);
}

QVariantMap propertyValues(const StatusItemProperties& properties) {
    return {
        {u"Category"_s, properties.category},
        {u"Id"_s, properties.id},
        {u"Title"_s, properties.title},
        {u"Status"_s, properties.status},
        {u"IconName"_s, properties.iconName},
        {u"IconThemePath"_s, properties.iconThemePath},
        {u"IconPixmap"_s, QVariant::fromValue(properties.iconPixmap)},
        {u"IconAccessibleDesc"_s, properties.iconAccessibleDesc},
        {u"AttentionAccessibleDesc"_s, properties.attentionAccessibleDesc},
        // Never used, but hosts read them all (GNOME's proxy among them) and a missing one is an error
        // there, so each answers empty in its own type.
        {u"OverlayIconName"_s, QString()},
        {u"OverlayIconPixmap"_s, QVariant::fromValue(QList<IconImage>())},
        {u"AttentionIconName"_s, QString()},
        {u"AttentionIconPixmap"_s, QVariant::fromValue(QList<IconImage>())},
        {u"AttentionMovieName"_s, QString()},
        {u"WindowId"_s, 0},
        {u"ToolTip"_s, QVariant::fromValue(properties.toolTip)},
        {u"XAyatanaLabel"_s, properties.label},
        {u"XAyatanaLabelGuide"_s, properties.labelGuide},
        {u"Menu"_s, QVariant::fromValue(QDBusObjectPath(properties.menu))},
        {u"ItemIsMenu"_s, properties.itemIsMenu},
    };
}

// A process's own name, as the kernel keeps it; empty when it cannot be read (another PID namespace).
QString processName(uint pid) {
    QFile comm(u"/proc/%1/comm"_s.arg(pid));
    if (pid == 0 || !comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(comm.readAll()).trimmed();
}

QIcon trayIconFor(const StatusItemView& view) {
    QIcon icon;
    for (const auto& image : view.iconImages) {
        if (const QImage pixels = toImage(image); !pixels.isNull()) {
            icon.addPixmap(QPixmap::fromImage(pixels));
        }
    }
    return icon.isNull() ? QIcon::fromTheme(view.iconName) : icon;
}

// Qt's XEmbed tray icon hands the wheel over its window on to the QSystemTrayIcon object itself
// (QSystemTrayIconSys::event in qsystemtrayicon_x11.cpp), so a filter there sees it; the signal API has none.
class TrayWheelFilter : public QObject {
public:
    explicit TrayWheelFilter(std::function<void(double)> onScroll) : onScroll_(std::move(onScroll)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) {
            return QObject::eventFilter(watched, event);
        }
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (const auto delta = scrollDelta(wheel->angleDelta().y(), HostScrollConvention::angleDelta);
            delta && onScroll_) {
            onScroll_(*delta);
        }
        event->accept();
        return true;
    }

private:
    std::function<void(double)> onScroll_;
};

} // namespace

// The exported object: answers the hosts' calls and property reads from the item's current properties.
class StatusItem::Exported : public QDBusVirtualObject {
public:
    explicit Exported(StatusItem& item) : item_(item) {}

    QString introspect(const QString&) const override { return introspection(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() == kPropertiesInterface) {
            if (message.member() == u"GetAll"_s) {
                answerAfterTheBus(message, connection);
            } else {
                connection.send(answerProperties(message));
            }
            return true;
        }
        if (message.interface().startsWith(u"org.freedesktop.DBus."_s)) {
            return false; // Introspectable and Peer: Qt answers them, from introspect()
        }
        if (!message.interface().isEmpty() && message.interface() != itemInterface()) {
            connection.send(message.createErrorReply(QDBusError::UnknownInterface, message.interface()));
            return true;
        }
        const QString member = message.member();
        const QString signature = methodSignature(member);
        if (signature.isNull()) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
            return true;
        }
        if (message.signature() != signature) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, message.signature()));
            return true;
        }
        const auto arguments = message.arguments();
        if (member == u"Scroll"_s) {
            connection.send(message.createReply());
            const int delta = arguments.at(0).toInt();
            const QString orientation = arguments.at(1).toString();
            Log::scroll().debug("scroll %{public}d %{public}s", delta, orientation);
            if (const auto scrolled = scrollDeltaFromHost(delta, orientation);
                scrolled && item_.callbacks_.onScroll) {
                item_.callbacks_.onScroll(*scrolled);
            }
            return true;
        }
        if (member == u"ProvideXdgActivationToken"_s) {
            connection.send(message.createReply());
            // Plasma on X11 sends an empty one before every click.
            if (const QString token = arguments.at(0).toString();
                !token.isEmpty() && item_.callbacks_.onActivationToken) {
                item_.callbacks_.onActivationToken(token);
            }
            return true;
        }
        if (member == u"Activate"_s) {
            if (!item_.view_.playPausePossible) {
                // Plasma opens the menu on an error reply, but not on UnknownMethod.
                connection.send(message.createErrorReply(QDBusError::NotSupported,
                                                         u"Nothing to play or pause: open the menu"_s));
                return true;
            }
            connection.send(message.createReply());
            if (item_.callbacks_.onActivate) {
                item_.callbacks_.onActivate();
            }
            return true;
        }
        connection.send(message.createReply());
        // GNOME's middle click gives a time stamp and no point: the pointer is where the click was.
        const QPoint at = member == u"XAyatanaSecondaryActivate"_s
                              ? QCursor::pos()
                              : QPoint(arguments.at(0).toInt(), arguments.at(1).toInt());
        if (item_.callbacks_.onOpenMenu) {
            item_.callbacks_.onOpenMenu(at);
        }
        return true;
    }

private:
    // GNOME's host asks the bus who owns our name right after its first GetAll, and when the owner's answer
    // comes in after ours it throws away the Id and Menu it just read (and then drops the item). A round
    // trip to the bus first puts its answer ahead of ours, since the bus answered the host before it
    // handled our question.
    void answerAfterTheBus(const QDBusMessage& message, const QDBusConnection& connection) {
        QDBusMessage ask =
            QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                           u"org.freedesktop.DBus"_s, u"GetNameOwner"_s);
        ask.setArguments({item_.serviceName_});
        callThen(connection, ask, this, [this, message, connection](const QDBusMessage&) {
            connection.send(answerProperties(message));
        });
    }

    QDBusMessage answerProperties(const QDBusMessage& message) const {
        const QString member = message.member();
        const auto arguments = message.arguments();
        const QString interface = arguments.isEmpty() ? QString() : arguments.at(0).toString();
        if (!interface.isEmpty() && interface != itemInterface()) {
            return message.createErrorReply(QDBusError::UnknownInterface, interface);
        }
        const QVariantMap values = propertyValues(item_.properties_);
        if (member == u"GetAll"_s && message.signature() == u"s"_s) {
            return message.createReply(QVariant(values));
        }
        if (member == u"Get"_s && message.signature() == u"ss"_s) {
            const QString name = arguments.at(1).toString();
            const auto found = values.constFind(name);
            if (found == values.constEnd()) {
                return message.createErrorReply(QDBusError::UnknownProperty, name);
            }
            return message.createReply(QVariant::fromValue(QDBusVariant(*found)));
        }
        if (member == u"Set"_s) {
            return message.createErrorReply(QDBusError::PropertyReadOnly, u"The status item is read-only"_s);
        }
        return message.createErrorReply(QDBusError::UnknownMethod, member);
    }

    StatusItem& item_;
};

StatusItem::StatusItem(QDBusConnection bus, StatusItemSetup setup, Callbacks callbacks,
                       FallbackMenu fallbackMenu, int instance)
    : bus_(std::move(bus)), setup_(std::move(setup)), callbacks_(std::move(callbacks)),
      fallbackMenu_(std::move(fallbackMenu)),
      serviceName_(u"org.kde.StatusNotifierItem-%1-%2"_s.arg(::getpid()).arg(instance)),
      properties_(statusItemProperties(setup_, view_)), exported_(std::make_unique<Exported>(*this)) {
    qDBusRegisterMetaType<IconImage>();
    qDBusRegisterMetaType<QList<IconImage>>();
    qDBusRegisterMetaType<StatusToolTip>();

    if (!bus_.isConnected()) {
        Log::scroll().error("no session bus: %{public}s", bus_.lastError().message());
        useSystemTray();
        return;
    }
    if (!bus_.registerVirtualObject(QString::fromLatin1(objectPath), exported_.get())) {
        Log::scroll().error("cannot export the status item at %{public}s: %{public}s",
                            QString::fromLatin1(objectPath), bus_.lastError().message());
    }
    if (!bus_.registerService(serviceName_)) {
        // Another connection holds the name: a watcher told of it would show whatever that one serves.
        Log::scroll().error("cannot own %{public}s (%{public}s): showing the tray icon instead", serviceName_,
                            bus_.lastError().message());
        useSystemTray();
        return;
    }
    const QString watcher = QString::fromLatin1(watcherService);
    hostWatch_ = std::make_unique<DBusSignalRelay>([this] { hostRegistered(); });
    bus_.connect(watcher, u"/StatusNotifierWatcher"_s, watcher, u"StatusNotifierHostRegistered"_s,
                 hostWatch_.get(), SLOT(relay()));
    watcherWatch_ =
        std::make_unique<QDBusServiceWatcher>(watcher, bus_, QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(
        watcherWatch_.get(), &QDBusServiceWatcher::serviceOwnerChanged, watcherWatch_.get(),
        [this](const QString&, const QString&, const QString& newOwner) { watcherOwnerChanged(newOwner); });
    if (bus_.interface()->isServiceRegistered(watcher)) {
        registerWithWatcher();
    } else {
        useSystemTray();
    }
}

StatusItem::~StatusItem() {
    if (bus_.isConnected()) {
        bus_.unregisterService(serviceName_);
        bus_.unregisterObject(QString::fromLatin1(objectPath));
    }
}

void StatusItem::show(const StatusItemView& view) {
    view_ = view;
    const StatusItemProperties next = statusItemProperties(setup_, view_);
    const StatusItemChanges changes = statusItemChanges(properties_, next);
    properties_ = next;
    const QString path = QString::fromLatin1(objectPath);
    const auto announce = [&](const QString& name, const QVariantList& arguments = {}) {
        QDBusMessage signal = QDBusMessage::createSignal(path, itemInterface(), name);
        signal.setArguments(arguments);
        bus_.send(signal);
    };
    if (bus_.isConnected()) {
        if (changes.newIcon) {
            announce(u"NewIcon"_s);
        }
        if (changes.newTitle) {
            announce(u"NewTitle"_s);
        }
        if (changes.newToolTip) {
            announce(u"NewToolTip"_s);
        }
        if (changes.newLabel) {
            announce(u"XAyatanaNewLabel"_s, {properties_.label, properties_.labelGuide});
        }
    }
    updateTray();
}

void StatusItem::watcherOwnerChanged(const QString& newOwner) {
    registeredWithWatcher_ = false;
    hostPresent_ = false;
    if (newOwner.isEmpty()) {
        Log::scroll().notice("the status notifier watcher left the bus");
        ++registration_;
        useSystemTray();
    } else {
        registerWithWatcher();
    }
}

// First whether the watcher has a host, then the registration: a watcher without one would take the item
// and show it nowhere.
void StatusItem::registerWithWatcher() {
    const int ticket = ++registration_;
    const QString watcher = QString::fromLatin1(watcherService);
    QDBusMessage ask =
        QDBusMessage::createMethodCall(watcher, u"/StatusNotifierWatcher"_s, kPropertiesInterface, u"Get"_s);
    ask.setArguments({watcher, u"IsStatusNotifierHostRegistered"_s});
    callThen(bus_, ask, watcherWatch_.get(), [this, ticket](const QDBusMessage& answer) {
        if (ticket != registration_) {
            return;
        }
        // A watcher that cannot tell is taken to have a host, as watchers before the property had.
        const bool cannotTell = answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty();
        hostPresent_ =
            hostPresent_ || cannotTell || answer.arguments().at(0).value<QDBusVariant>().variant().toBool();
        sendRegistration(ticket);
    });
}

void StatusItem::sendRegistration(int ticket) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(watcherService), u"/StatusNotifierWatcher"_s,
                                       QString::fromLatin1(watcherService), u"RegisterStatusNotifierItem"_s);
    call.setArguments({serviceName_});
    callThen(bus_, call, watcherWatch_.get(), [this, ticket](const QDBusMessage& answer) {
        if (ticket != registration_) {
            return;
        }
        if (answer.type() != QDBusMessage::ReplyMessage) {
            Log::scroll().error("the watcher refused the status item: %{public}s", answer.errorMessage());
            useSystemTray();
            return;
        }
        registeredWithWatcher_ = true;
        if (hostPresent_) {
            useStatusNotifierItem();
        } else {
            Log::scroll().notice(
                "the status notifier watcher has no host yet: showing the tray icon until one "
                "registers");
            useSystemTray();
        }
    });
}

void StatusItem::hostRegistered() {
    hostPresent_ = true;
    if (registeredWithWatcher_ && presence_ != Presence::statusNotifierItem) {
        useStatusNotifierItem();
    }
}

LabelVisibility StatusItem::labelVisibility() const {
    return presence_ == Presence::statusNotifierItem ? hostLabel_ : LabelVisibility::hidden;
}

void StatusItem::learnHost() {
    // The bus daemon knows the process behind every connection; it answers at once.
    const QDBusReply<uint> pid = bus_.interface()->servicePid(QString::fromLatin1(watcherService));
    const StatusHostEvidence evidence{.watcherProcess = pid.isValid() ? processName(pid.value()) : QString(),
                                      .currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP")};
    hostLabel_ = tessary::labelVisibility(evidence);
    Log::scroll().info("the watcher's process is \"%{public}s\" on \"%{public}s\": the label is %{public}s",
                       evidence.watcherProcess, evidence.currentDesktop,
                       hostLabel_ == LabelVisibility::shown ? "shown" : "hidden");
}

void StatusItem::useStatusNotifierItem() {
    Log::scroll().notice("status item registered as %{public}s", serviceName_);
    learnHost();
    presence_ = Presence::statusNotifierItem;
    updateTray();
}

void StatusItem::useSystemTray() {
    presence_ = Presence::systemTray;
    if (!tray_) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        if (fallbackMenu_.menu != nullptr) {
            tray_->setContextMenu(fallbackMenu_.menu);
            QObject::connect(fallbackMenu_.menu, &QMenu::aboutToShow, tray_.get(), [this] {
                if (fallbackMenu_.fill) {
                    fallbackMenu_.fill(*fallbackMenu_.menu);
                }
            });
        }
        QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(),
                         [this](QSystemTrayIcon::ActivationReason reason) { trayClicked(reason); });
        // Owned by the icon: the callbacks outlive it, as this object does.
        auto* wheel = new TrayWheelFilter([this](double delta) {
            if (callbacks_.onScroll) {
                callbacks_.onScroll(delta);
            }
        });
        wheel->setParent(tray_.get());
        tray_->installEventFilter(wheel);
    }
    updateTray();
}

void StatusItem::updateTray() {
    if (!tray_) {
        return;
    }
    const QIcon icon = trayIconFor(view_);
    tray_->setIcon(icon);
    // The tray has no text beside its icon: the status text goes into the tool tip alone.
    tray_->setToolTip(view_.statusTitle.isEmpty() ? properties_.title
                                                  : properties_.title + u'\n' + view_.statusTitle);
    // Until the delegate's first redraw there is no icon to show.
    tray_->setVisible(presence_ == Presence::systemTray && !icon.isNull());
}

void StatusItem::trayClicked(int reason) {
    switch (QSystemTrayIcon::ActivationReason(reason)) {
    case QSystemTrayIcon::Trigger:
        if (view_.playPausePossible) {
            if (callbacks_.onActivate) {
                callbacks_.onActivate();
            }
        } else if (fallbackMenu_.menu != nullptr) {
            fallbackMenu_.menu->popup(QCursor::pos());
        }
        break;
    case QSystemTrayIcon::MiddleClick:
        if (callbacks_.onOpenMenu) {
            callbacks_.onOpenMenu(QCursor::pos());
        }
        break;
    case QSystemTrayIcon::Context:     // the tray opens the context menu itself
    case QSystemTrayIcon::DoubleClick: // the first click of it already did what a click does
    case QSystemTrayIcon::Unknown:
        break;
    }
}

} // namespace tessary
