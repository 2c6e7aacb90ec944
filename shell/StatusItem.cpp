#include "shell/StatusItem.h"

#include "StatusNotifierItemAdaptor.h"  // generated from shell/interfaces
#include "StatusNotifierWatcherProxy.h" // generated from shell/interfaces
#include "platform/Log.h"
#include "platform/Sleep.h"
#include "shell/DBusObject.h"
#include "shell/HostScroll.h"
#include "shell/PendingDBusCall.h"
#include "shell/StatusNotifierItemObject.h"

#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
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

// The values of the item's properties, the pixmap in the bus's encoding.
QVariantMap propertyValues(const StatusItemProperties& properties, const QList<IconImage>& pixmap) {
    return {
        {u"Category"_s, properties.category},
        {u"Id"_s, properties.id},
        {u"Title"_s, properties.title},
        {u"Status"_s, properties.status},
        {u"IconName"_s, properties.iconName},
        {u"IconThemePath"_s, properties.iconThemePath},
        {u"IconPixmap"_s, QVariant::fromValue(pixmap)},
        {u"IconAccessibleDesc"_s, properties.iconAccessibleDesc},
        {u"AttentionAccessibleDesc"_s, properties.attentionAccessibleDesc},
        {u"ToolTip"_s, QVariant::fromValue(properties.toolTip)},
        {u"XAyatanaLabel"_s, properties.label},
        {u"XAyatanaLabelGuide"_s, properties.labelGuide},
        {u"Menu"_s, QVariant::fromValue(QDBusObjectPath(properties.menu))},
        {u"ItemIsMenu"_s, properties.itemIsMenu},
        // The overlay, attention and window properties are never used, but hosts read them all (GNOME's
        // proxy among them): they answer empty in their declared types.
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
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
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

void StatusNotifierItemObject::Scroll(int delta, const QString& orientation) {
    Log::scroll().debug("scroll %{public}d %{public}s", delta, orientation);
    if (const auto scrolled = scrollDeltaFromHost(delta, orientation);
        scrolled && item_.callbacks_.onScroll) {
        item_.callbacks_.onScroll(*scrolled);
    }
}

void StatusNotifierItemObject::ProvideXdgActivationToken(const QString& token) {
    // Plasma on X11 sends an empty one before every click.
    if (!token.isEmpty() && item_.callbacks_.onActivationToken) {
        item_.callbacks_.onActivationToken(token);
    }
}

void StatusNotifierItemObject::Activate(int /*x*/, int /*y*/) {
    if (!item_.view_.playPausePossible) {
        // Plasma opens the menu on an error reply, but not on UnknownMethod.
        item_.exported_->refuseCall(QDBusError::NotSupported, u"Nothing to play or pause: open the menu"_s);
        return;
    }
    if (item_.callbacks_.onActivate) {
        item_.callbacks_.onActivate();
    }
}

void StatusNotifierItemObject::ContextMenu(int x, int y) {
    if (item_.callbacks_.onOpenMenu) {
        item_.callbacks_.onOpenMenu(QPoint(x, y));
    }
}

void StatusNotifierItemObject::SecondaryActivate(int x, int y) {
    ContextMenu(x, y);
}

void StatusNotifierItemObject::XAyatanaSecondaryActivate(uint /*timestamp*/) {
    // GNOME's middle click gives a time stamp and no point: the pointer is where the click was.
    if (item_.callbacks_.onOpenMenu) {
        item_.callbacks_.onOpenMenu(QCursor::pos());
    }
}

StatusItem::StatusItem(QDBusConnection bus, Executor& executor, StatusItemSetup setup, Callbacks callbacks,
                       FallbackMenu fallbackMenu, int instance)
    : bus_(std::move(bus)), setup_(std::move(setup)), callbacks_(std::move(callbacks)),
      fallbackMenu_(std::move(fallbackMenu)),
      serviceName_(u"org.kde.StatusNotifierItem-%1-%2"_s.arg(::getpid()).arg(instance)),
      properties_(statusItemProperties(setup_, view_)),
      object_(std::make_unique<StatusNotifierItemObject>(*this)), registering_(executor) {
    qDBusRegisterMetaType<IconImage>();
    qDBusRegisterMetaType<QList<IconImage>>();
    qDBusRegisterMetaType<StatusToolTip>();
    new StatusNotifierItemAdaptor(object_.get());
    exported_ = std::make_unique<DBusObject>(bus_, QString::fromLatin1(objectPath), *object_);
    exported_->answerGetAllAfterTheBus(executor, serviceName_);
    exported_->setProperties(propertyValues(properties_, pixmap_));

    if (!bus_.isConnected()) {
        Log::scroll().error("no session bus: %{public}s", bus_.lastError().message());
        useSystemTray();
        return;
    }
    if (!exported_->serve()) {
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
    watcher_ =
        std::make_unique<OrgKdeStatusNotifierWatcherInterface>(watcher, u"/StatusNotifierWatcher"_s, bus_);
    QObject::connect(watcher_.get(), &OrgKdeStatusNotifierWatcherInterface::StatusNotifierHostRegistered,
                     watcher_.get(), [this] { hostRegistered(); });
    QObject::connect(watcher_.get(), &OrgKdeStatusNotifierWatcherInterface::StatusNotifierItemUnregistered,
                     watcher_.get(), [this](const QString& item) { itemDropped(item); });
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
    registering_.cancel();
    exported_.reset();
    if (bus_.isConnected()) {
        bus_.unregisterService(serviceName_);
    }
}

void StatusItem::show(const StatusItemView& view) {
    view_ = view;
    const StatusItemProperties next = statusItemProperties(setup_, view_);
    const StatusItemChanges changes = statusItemChanges(properties_, next);
    if (next.iconPixmap != properties_.iconPixmap) {
        pixmap_.clear();
        for (const QImage& image : next.iconPixmap) {
            pixmap_.append(iconImage(image));
        }
    }
    properties_ = next;
    exported_->setProperties(propertyValues(properties_, pixmap_));
    const auto announce = [&](const QString& name, const QVariantList& arguments = {}) {
        exported_->emitSignal(QLatin1StringView(interfaceName), name, arguments);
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
    drops_ = 0;
    if (newOwner.isEmpty()) {
        Log::scroll().notice("the status notifier watcher left the bus");
        registering_.cancel();
        useSystemTray();
    } else {
        registerWithWatcher();
    }
}

void StatusItem::registerWithWatcher() {
    registering_.cancel();
    registering_.spawn(registration());
}

// Watchers name an item by its service, and KDE's by "service/path". The item stays exported and the name
// ours, so a new registration is all the host needs to set it up again.
void StatusItem::itemDropped(const QString& item) {
    if (item != serviceName_ && !item.startsWith(serviceName_ + u'/')) {
        return;
    }
    // Also while a registration runs: the host may drop the item before the watcher's answer arrives, and
    // that answer must not count as the item being there. Nothing shows until the watcher takes it again.
    registeredWithWatcher_ = false;
    presence_ = Presence::registering;
    updateTray();
    if (drops_ >= maxReregistrations) {
        Log::scroll().error("the status notifier watcher dropped the status item %{public}d times: not "
                            "registering it again until the watcher restarts",
                            drops_);
        return;
    }
    const Duration delay = firstReregistrationDelay * (1 << drops_);
    ++drops_;
    Log::scroll().notice(
        "the status notifier watcher dropped the status item: registering it again in "
        "%d ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()));
    registering_.cancel();
    registering_.spawn(registration(delay));
}

// First whether the watcher has a host, then the registration: a watcher without one would take the item
// and show it nowhere.
Task<void> StatusItem::registration(Duration delay) {
    if (delay > Duration::zero()) {
        const auto slept = co_await sleepFor(delay);
        if (!slept) {
            co_return;
        }
    }
    const QString watcher = QString::fromLatin1(watcherService);
    QDBusMessage ask = QDBusMessage::createMethodCall(watcher, u"/StatusNotifierWatcher"_s,
                                                      u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    ask.setArguments({watcher, u"IsStatusNotifierHostRegistered"_s});
    const QDBusMessage host = co_await awaitReply(bus_.asyncCall(ask));
    // A watcher that cannot tell is taken to have a host, as watchers before the property had.
    const bool cannotTell = host.type() != QDBusMessage::ReplyMessage || host.arguments().isEmpty();
    hostPresent_ =
        hostPresent_ || cannotTell || host.arguments().at(0).value<QDBusVariant>().variant().toBool();

    const QDBusMessage answer = co_await awaitReply(watcher_->RegisterStatusNotifierItem(serviceName_));
    if (answer.type() != QDBusMessage::ReplyMessage) {
        Log::scroll().error("the watcher refused the status item: %{public}s", answer.errorMessage());
        useSystemTray();
        co_return;
    }
    registeredWithWatcher_ = true;
    if (hostPresent_) {
        useStatusNotifierItem();
    } else {
        Log::scroll().notice("the status notifier watcher has no host yet: showing the tray icon until one "
                             "registers");
        useSystemTray();
    }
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
