// The status item on a private session bus, driven as a panel would drive it: a fake watcher that the item
// registers with, and a host connection that reads properties, listens for signals and clicks.
#include "shell/StatusItem.h"

#include "platform/QtExecutor.h"
#include "tests/support/DBusSignalRecorder.h"
#include "tests/support/FakeStatusNotifierWatcher.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

class StatusItemBus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.isConnected()) << host.lastError().message().toStdString();
        menu.addAction(u"before filling"_s);
    }

    void TearDown() override {
        item.reset();
        QDBusConnection::disconnectFromBus(u"host"_s);
    }

    void createItem() {
        item = std::make_unique<StatusItem>(
            QDBusConnection::sessionBus(), executor,
            StatusItemSetup{
                .id = u"org.tessary.Tessary2"_s, .iconThemePath = u"/icons"_s, .menuPath = u"/MenuBar"_s},
            StatusItem::Callbacks{
                .onActivate = [this] { ++activations; },
                .onOpenMenu = [this](QPoint at) { menuRequests.push_back(at); },
                .onScroll = [this](double delta) { scrolls.push_back(delta); },
                .onActivationToken = [this](const QString& token) { tokens.append(token); },
            },
            StatusItem::FallbackMenu{.menu = &menu, .fill = [this](QMenu&) { ++fills; }});
    }

    // Spins the event loop until `done` holds or the time (two seconds unless told) passes.
    template <typename Predicate>
    bool waitUntil(Predicate done, int milliseconds = 2000) {
        QDeadlineTimer deadline(milliseconds);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return done();
    }

    bool waitForPresence(StatusItem::Presence presence) {
        return waitUntil([&] { return item->presence() == presence; });
    }

    // A call from the host to the item, answered while this thread keeps serving the item.
    QDBusMessage call(const QString& interface, const QString& member, const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(item->serviceName(), u"/StatusNotifierItem"_s, interface, member);
        message.setArguments(arguments);
        QDBusMessage reply = host.call(message, QDBus::BlockWithGui);
        QCoreApplication::processEvents();
        return reply;
    }
    QDBusMessage callItem(const QString& member, const QVariantList& arguments) {
        return call(u"org.kde.StatusNotifierItem"_s, member, arguments);
    }
    QVariant property(const QString& name) {
        const QDBusMessage reply =
            call(u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {u"org.kde.StatusNotifierItem"_s, name});
        if (reply.type() != QDBusMessage::ReplyMessage) {
            return {};
        }
        return reply.arguments().at(0).value<QDBusVariant>().variant();
    }

    void listen(test::DBusSignalRecorder& recorder) {
        for (const auto& name : {u"NewIcon"_s, u"NewToolTip"_s, u"NewTitle"_s, u"XAyatanaNewLabel"_s}) {
            ASSERT_TRUE(host.connect(item->serviceName(), u"/StatusNotifierItem"_s,
                                     u"org.kde.StatusNotifierItem"_s, name, &recorder,
                                     SLOT(record(QDBusMessage))));
        }
    }

    // The signals sent so far have all arrived once a call made after them is answered.
    void settle() { property(u"Id"_s); }

    int argc = 1;
    char name[32] = "tessary_shell_bus_tests";
    char* argv[2] = {name, nullptr};
    QApplication application{argc, argv};
    QtExecutor executor;
    QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"host"_s);
    QMenu menu;
    int activations = 0;
    int fills = 0;
    std::vector<QPoint> menuRequests;
    std::vector<double> scrolls;
    QStringList tokens;
    std::unique_ptr<StatusItem> item;
};

// One pixel, opaque, red 0x10, green 0x20, blue 0x30.
QImage onePixel() {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0x10, 0x20, 0x30, 0xff));
    return image;
}

const StatusItemView kPlaying{
    .iconName = u"tessary-pause"_s,
    .statusTitle = u"Office · 35%"_s,
    .playPausePossible = true,
    .iconImages = {onePixel()},
    .iconDescription = u"Playing"_s,
};

// The D-Bus type a property arrived in: basic types come demarshalled, containers as QDBusArgument.
QString signatureOf(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) {
        return value.value<QDBusArgument>().currentSignature();
    }
    const std::pair<QMetaType, QString> basics[] = {
        {QMetaType::fromType<QString>(), u"s"_s},
        {QMetaType::fromType<int>(), u"i"_s},
        {QMetaType::fromType<uint>(), u"u"_s},
        {QMetaType::fromType<bool>(), u"b"_s},
        {QMetaType::fromType<QDBusObjectPath>(), u"o"_s},
    };
    for (const auto& [type, signature] : basics) {
        if (value.metaType() == type) {
            return signature;
        }
    }
    return u"?"_s + QString::fromLatin1(value.typeName());
}

// Every property a host reads, with its type (GNOME's proxy drops a value of another type, and a missing
// one makes it throw while it sets the item up).
const std::pair<QString, QString> kPropertyTypes[] = {
    {u"Category"_s, u"s"_s},
    {u"Id"_s, u"s"_s},
    {u"Title"_s, u"s"_s},
    {u"Status"_s, u"s"_s},
    {u"WindowId"_s, u"i"_s},
    {u"IconThemePath"_s, u"s"_s},
    {u"Menu"_s, u"o"_s},
    {u"ItemIsMenu"_s, u"b"_s},
    {u"IconName"_s, u"s"_s},
    {u"IconPixmap"_s, u"a(iiay)"_s},
    {u"IconAccessibleDesc"_s, u"s"_s},
    {u"OverlayIconName"_s, u"s"_s},
    {u"OverlayIconPixmap"_s, u"a(iiay)"_s},
    {u"AttentionIconName"_s, u"s"_s},
    {u"AttentionIconPixmap"_s, u"a(iiay)"_s},
    {u"AttentionMovieName"_s, u"s"_s},
    {u"AttentionAccessibleDesc"_s, u"s"_s},
    {u"ToolTip"_s, u"(sa(iiay)ss)"_s},
    {u"XAyatanaLabel"_s, u"s"_s},
    {u"XAyatanaLabelGuide"_s, u"s"_s},
};

TEST_F(StatusItemBus, RegistersWithTheWatcherAndAgainEachTimeAPanelComesBack) {
    auto watcher = std::make_unique<test::FakeStatusNotifierWatcher>(u"panel-1"_s);
    ASSERT_TRUE(watcher->isRegistered());
    createItem();
    const QString service = u"org.kde.StatusNotifierItem-%1-1"_s.arg(::getpid());
    EXPECT_EQ(item->serviceName(), service);
    EXPECT_TRUE(host.interface()->isServiceRegistered(service).value());

    ASSERT_TRUE(waitForPresence(StatusItem::Presence::statusNotifierItem));
    EXPECT_EQ(watcher->registrations(), QStringList{service});

    watcher.reset(); // the panel exits
    ASSERT_TRUE(waitForPresence(StatusItem::Presence::systemTray));

    watcher = std::make_unique<test::FakeStatusNotifierWatcher>(u"panel-2"_s);
    ASSERT_TRUE(waitForPresence(StatusItem::Presence::statusNotifierItem));
    EXPECT_EQ(watcher->registrations(), QStringList{service});
}

// GNOME's host drops an item whose setup failed (a race with its own bus calls on a busy desktop) and takes
// it afresh when it registers again; other hosts name items as "service/path".
TEST_F(StatusItemBus, AnItemTheWatcherDropsRegistersAgainAndOnlyItself) {
    auto watcher = std::make_unique<test::FakeStatusNotifierWatcher>(u"panel-1"_s);
    createItem();
    const QString service = item->serviceName();
    ASSERT_TRUE(waitForPresence(StatusItem::Presence::statusNotifierItem));
    ASSERT_EQ(watcher->registrations(), QStringList{service});

    watcher->dropItem(u"org.kde.StatusNotifierItem-1-1"_s); // another program's
    watcher->dropItem(service + u"-2"_s);                   // a name that only begins like ours
    EXPECT_FALSE(waitUntil([&] { return watcher->registrations().size() > 1; }, 1500));

    watcher->dropItem(service);
    ASSERT_TRUE(waitForPresence(StatusItem::Presence::registering));
    ASSERT_TRUE(waitUntil([&] { return watcher->registrations().size() == 2; }, 3000));
    EXPECT_EQ(watcher->registrations().last(), service);
    ASSERT_TRUE(waitForPresence(StatusItem::Presence::statusNotifierItem));

    // A restarted panel starts the count afresh, so its first drop is answered as quickly.
    watcher.reset();
    ASSERT_TRUE(waitForPresence(StatusItem::Presence::systemTray));
    watcher = std::make_unique<test::FakeStatusNotifierWatcher>(u"panel-2"_s);
    ASSERT_TRUE(waitUntil([&] { return watcher->registrations().size() == 1; }));
    watcher->dropItem(service + u"/StatusNotifierItem"_s);
    ASSERT_TRUE(waitUntil([&] { return watcher->registrations().size() == 2; }, 1800));
    EXPECT_EQ(watcher->registrations(), (QStringList{service, service}));
    EXPECT_TRUE(waitForPresence(StatusItem::Presence::statusNotifierItem));
}

TEST_F(StatusItemBus, AWatcherThatRefusesTheItemLeavesTheTrayIconShowing) {
    test::FakeStatusNotifierWatcher watcher;
    watcher.refuse();
    createItem();
    EXPECT_TRUE(waitForPresence(StatusItem::Presence::systemTray));
    EXPECT_NE(item->trayIcon(), nullptr);
}

TEST_F(StatusItemBus, HostsReadEveryPropertyInTheTypesTheyExpect) {
    test::FakeStatusNotifierWatcher watcher;
    createItem();
    item->show(kPlaying);

    const QDBusMessage reply =
        call(u"org.freedesktop.DBus.Properties"_s, u"GetAll"_s, {u"org.kde.StatusNotifierItem"_s});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.signature(), u"a{sv}"_s);
    const QVariantMap all = qdbus_cast<QVariantMap>(reply.arguments().at(0));
    EXPECT_EQ(all.value(u"Id"_s).toString(), u"org.tessary.Tessary2"_s);
    EXPECT_EQ(all.value(u"Title"_s).toString(), u"Tessary2"_s);
    EXPECT_EQ(all.value(u"Category"_s).toString(), u"ApplicationStatus"_s);
    EXPECT_EQ(all.value(u"Status"_s).toString(), u"Active"_s);
    EXPECT_EQ(all.value(u"IconName"_s).toString(), u"tessary-pause"_s);
    EXPECT_EQ(all.value(u"IconThemePath"_s).toString(), u"/icons"_s);
    EXPECT_EQ(all.value(u"XAyatanaLabel"_s).toString(), u"Office · 35%"_s);
    EXPECT_EQ(all.value(u"XAyatanaLabelGuide"_s).toString(), u"Office · 35%"_s);
    EXPECT_EQ(all.value(u"ItemIsMenu"_s).metaType(), QMetaType::fromType<bool>());
    EXPECT_FALSE(all.value(u"ItemIsMenu"_s).toBool());
    EXPECT_EQ(all.value(u"Menu"_s).value<QDBusObjectPath>().path(), u"/MenuBar"_s);
    EXPECT_EQ(all.value(u"IconAccessibleDesc"_s).toString(), u"Playing"_s);
    EXPECT_EQ(all.value(u"AttentionAccessibleDesc"_s).toString(), u"Playing"_s);
    EXPECT_EQ(all.size(), std::size(kPropertyTypes));

    // The pixmaps as a(iiay), read field by field as a host's generic reader would.
    const auto pixmaps = all.value(u"IconPixmap"_s).value<QDBusArgument>();
    EXPECT_EQ(pixmaps.currentSignature(), u"a(iiay)"_s);
    std::vector<std::tuple<int, int, QByteArray>> sizes;
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        pixmaps.beginStructure();
        pixmaps >> width >> height >> bytes;
        pixmaps.endStructure();
        sizes.emplace_back(width, height, bytes);
    }
    pixmaps.endArray();
    EXPECT_EQ(sizes,
              (std::vector<std::tuple<int, int, QByteArray>>{{1, 1, QByteArray::fromHex("ff102030")}}));

    const auto toolTip = all.value(u"ToolTip"_s).value<QDBusArgument>();
    EXPECT_EQ(toolTip.currentSignature(), u"(sa(iiay)ss)"_s);
    QString iconName;
    QString title;
    QString text;
    toolTip.beginStructure();
    toolTip >> iconName;
    toolTip.beginArray();
    EXPECT_TRUE(toolTip.atEnd());
    toolTip.endArray();
    toolTip >> title >> text;
    toolTip.endStructure();
    EXPECT_EQ(title, u"Tessary2"_s);
    EXPECT_EQ(text, u"Office · 35%"_s);

    // One at a time, as Plasma re-reads after a signal; a redraw is seen at once.
    item->show({.iconName = u"tessary-play"_s,
                .statusTitle = {},
                .playPausePossible = false,
                .iconImages = {},
                .iconDescription = u"Not playing"_s});
    EXPECT_EQ(property(u"IconName"_s).toString(), u"tessary-play"_s);
    EXPECT_EQ(property(u"ItemIsMenu"_s), QVariant(true));
    EXPECT_EQ(property(u"XAyatanaLabel"_s), QVariant(QString()));

    const QDBusMessage unknown =
        call(u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {u"org.kde.StatusNotifierItem"_s, u"Nope"_s});
    EXPECT_EQ(unknown.type(), QDBusMessage::ErrorMessage);
    const QDBusMessage write =
        call(u"org.freedesktop.DBus.Properties"_s, u"Set"_s,
             {u"org.kde.StatusNotifierItem"_s, u"Title"_s, QVariant::fromValue(QDBusVariant(u"Other"_s))});
    EXPECT_EQ(write.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(property(u"Title"_s).toString(), u"Tessary2"_s);

    // Hosts that build a proxy from introspection find the interface.
    const QDBusMessage introspection = call(u"org.freedesktop.DBus.Introspectable"_s, u"Introspect"_s, {});
    ASSERT_EQ(introspection.type(), QDBusMessage::ReplyMessage) << introspection.errorName().toStdString();
    EXPECT_TRUE(introspection.arguments().at(0).toString().contains(
        u"<interface name=\"org.kde.StatusNotifierItem\">"_s));
}

// GNOME reads everything (GetAll) the moment the item is registered, before the program has drawn anything,
// then single properties (Get) as signals come in: every answer, from the first on, has every property in
// its type.
TEST_F(StatusItemBus, FromTheFirstAnswerOnEveryPropertyIsThereInItsType) {
    test::FakeStatusNotifierWatcher watcher;
    createItem();
    for (const bool drawn : {false, true}) {
        if (drawn) {
            item->show(kPlaying);
        }
        const QDBusMessage reply =
            call(u"org.freedesktop.DBus.Properties"_s, u"GetAll"_s, {u"org.kde.StatusNotifierItem"_s});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const QVariantMap all = qdbus_cast<QVariantMap>(reply.arguments().at(0));
        for (const auto& [name, type] : kPropertyTypes) {
            ASSERT_TRUE(all.contains(name)) << name.toStdString() << ", drawn: " << drawn;
            EXPECT_EQ(signatureOf(all.value(name)), type) << name.toStdString() << ", drawn: " << drawn;
            const QDBusMessage one =
                call(u"org.freedesktop.DBus.Properties"_s, u"Get"_s, {u"org.kde.StatusNotifierItem"_s, name});
            ASSERT_EQ(one.type(), QDBusMessage::ReplyMessage) << name.toStdString();
            EXPECT_EQ(signatureOf(one.arguments().at(0).value<QDBusVariant>().variant()), type)
                << name.toStdString() << ", drawn: " << drawn;
        }
        EXPECT_EQ(all.value(u"Id"_s).toString(), u"org.tessary.Tessary2"_s);
        EXPECT_EQ(all.value(u"Menu"_s).value<QDBusObjectPath>().path(), u"/MenuBar"_s);
    }
}

TEST_F(StatusItemBus, ARedrawSignalsOnlyWhatChanged) {
    test::FakeStatusNotifierWatcher watcher;
    createItem();
    item->show(kPlaying);
    test::DBusSignalRecorder recorder;
    listen(recorder);

    struct Step {
        const char* name;
        StatusItemView view;
        QStringList signalNames;
    };
    StatusItemView louder = kPlaying;
    louder.statusTitle = u"Office · 40%"_s;
    StatusItemView stuck = louder;
    stuck.playPausePossible = false;
    const Step steps[] = {
        {"the same view again", kPlaying, {}},
        {"another status text", louder, {u"NewToolTip"_s, u"XAyatanaNewLabel"_s}},
        {"nothing left to play or pause", stuck, {u"NewIcon"_s, u"NewTitle"_s}},
    };
    for (const auto& step : steps) {
        recorder.received.clear();
        item->show(step.view);
        settle();
        EXPECT_EQ(recorder.names(), step.signalNames) << step.name;
    }
    item->show(louder);
    settle();
    recorder.received.clear();
    StatusItemView quieter = louder;
    quieter.statusTitle = u"Office · 30%"_s;
    item->show(quieter);
    settle();
    ASSERT_EQ(recorder.names(), (QStringList{u"NewToolTip"_s, u"XAyatanaNewLabel"_s}));
    EXPECT_EQ(recorder.received.at(1).arguments(), (QVariantList{u"Office · 30%"_s, u"Office · 30%"_s}));
}

TEST_F(StatusItemBus, ALeftClickPlaysOrPausesOrAnswersAnErrorSoThatTheHostOpensTheMenu) {
    test::FakeStatusNotifierWatcher watcher;
    createItem();
    item->show(kPlaying);
    const QDBusMessage played = callItem(u"Activate"_s, {10, 20});
    EXPECT_EQ(played.type(), QDBusMessage::ReplyMessage) << played.errorMessage().toStdString();
    EXPECT_EQ(activations, 1);

    StatusItemView stuck = kPlaying;
    stuck.playPausePossible = false;
    item->show(stuck);
    const QDBusMessage refused = callItem(u"Activate"_s, {10, 20});
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_NE(refused.errorName(), u"org.freedesktop.DBus.Error.UnknownMethod"_s);
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(menuRequests.empty());

    // The right and the middle click open the menu whatever the state.
    for (const bool possible : {true, false}) {
        StatusItemView view = kPlaying;
        view.playPausePossible = possible;
        item->show(view);
        menuRequests.clear();
        EXPECT_EQ(callItem(u"ContextMenu"_s, {3, 4}).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(callItem(u"SecondaryActivate"_s, {5, 6}).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(menuRequests, (std::vector<QPoint>{{3, 4}, {5, 6}})) << "play/pause possible: " << possible;
    }
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(callItem(u"Activate"_s, {u"ten"_s, 20}).type(), QDBusMessage::ErrorMessage);
}

// Plasma hands over an activation token (empty on X11) before each click, GNOME a real one before a double
// or middle click; GNOME's middle click is XAyatanaSecondaryActivate, with a time stamp and no point.
TEST_F(StatusItemBus, ActivationTokensAndGNOMEsMiddleClickReachTheDelegate) {
    test::FakeStatusNotifierWatcher watcher;
    createItem();
    item->show(kPlaying);
    EXPECT_EQ(callItem(u"ProvideXdgActivationToken"_s, {u""_s}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(callItem(u"ProvideXdgActivationToken"_s, {u"gnome-shell/Tessary2/1234-0-rig_TIME42"_s}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(tokens, QStringList{u"gnome-shell/Tessary2/1234-0-rig_TIME42"_s})
        << "an empty token is no token";
    EXPECT_EQ(callItem(u"ProvideXdgActivationToken"_s, {7}).type(), QDBusMessage::ErrorMessage);

    const QDBusMessage middle = callItem(u"XAyatanaSecondaryActivate"_s, {QVariant::fromValue(uint(4242))});
    EXPECT_EQ(middle.type(), QDBusMessage::ReplyMessage) << middle.errorMessage().toStdString();
    EXPECT_EQ(menuRequests.size(), 1U);
    // Anything but UnknownMethod would keep GNOME from falling back, so a wrong call is InvalidArgs.
    const QDBusMessage wrong = callItem(u"XAyatanaSecondaryActivate"_s, {10, 20});
    EXPECT_EQ(wrong.errorName(), u"org.freedesktop.DBus.Error.InvalidArgs"_s);
    EXPECT_EQ(menuRequests.size(), 1U);
    EXPECT_EQ(activations, 0);

    // The introspection data names both, so that hosts building a proxy from it can call them.
    const QString xml =
        call(u"org.freedesktop.DBus.Introspectable"_s, u"Introspect"_s, {}).arguments().at(0).toString();
    EXPECT_TRUE(xml.contains(u"<method name=\"ProvideXdgActivationToken\">"_s));
    EXPECT_TRUE(xml.contains(u"<method name=\"XAyatanaSecondaryActivate\">"_s));
}

// A watcher whose panel draws no items yet (IsStatusNotifierHostRegistered false) would show nothing.
TEST_F(StatusItemBus, AWatcherWithoutAHostKeepsTheTrayIconUntilAHostRegisters) {
    test::FakeStatusNotifierWatcher watcher;
    watcher.setHostRegistered(false);
    createItem();
    item->show(kPlaying);
    ASSERT_TRUE(waitUntil([&] { return !watcher.registrations().isEmpty(); }));
    ASSERT_TRUE(waitForPresence(StatusItem::Presence::systemTray));
    ASSERT_NE(item->trayIcon(), nullptr);
    EXPECT_TRUE(item->trayIcon()->isVisible());
    EXPECT_EQ(watcher.registrations(), QStringList{item->serviceName()}) << "registered all the same";

    watcher.registerHost();
    ASSERT_TRUE(waitForPresence(StatusItem::Presence::statusNotifierItem));
    EXPECT_FALSE(item->trayIcon()->isVisible());
    EXPECT_EQ(watcher.registrations(), QStringList{item->serviceName()}) << "not registered twice";
}

// Another connection holding the item's name would be shown in its place, so the item does not register.
TEST_F(StatusItemBus, AnItemWhoseNameIsTakenNeverRegistersIt) {
    test::FakeStatusNotifierWatcher watcher;
    const QString name = u"org.kde.StatusNotifierItem-%1-1"_s.arg(::getpid());
    ASSERT_TRUE(host.registerService(name));
    createItem();
    item->show(kPlaying);
    EXPECT_EQ(item->presence(), StatusItem::Presence::systemTray);
    // Long enough for the two calls of a registration to go round several times.
    EXPECT_FALSE(waitUntil([&] { return !watcher.registrations().isEmpty(); }, 300));
    EXPECT_TRUE(watcher.registrations().isEmpty());
    EXPECT_EQ(item->presence(), StatusItem::Presence::systemTray);
    host.unregisterService(name);
}

TEST_F(StatusItemBus, TheWheelReachesTheControllerWithUpLouderInEveryHostsConvention) {
    test::FakeStatusNotifierWatcher watcher;
    createItem();
    struct Row {
        const char* name;
        int delta;
        QString orientation;
        std::optional<double> scrolled; // the controller's delta: negative is louder
    };
    const Row rows[] = {
        {"Plasma, a notch up", 120, u"Vertical"_s, -5.0},
        {"Plasma, two notches down", -240, u"Vertical"_s, 10.0},
        {"Plasma, half a notch down on a touchpad", -60, u"Vertical"_s, 2.5},
        {"Plasma, a tenth of a notch up", 12, u"Vertical"_s, -0.5},
        {"Plasma, sideways", -120, u"Horizontal"_s, std::nullopt},
        {"GNOME, a smooth stroke under a notch", 0, u"vertical"_s, std::nullopt},
        {"GNOME or Xfce, a notch down", 1, u"vertical"_s, 5.0},
        {"GNOME or Xfce, a notch up", -1, u"vertical"_s, -5.0},
        {"sideways", 120, u"horizontal"_s, std::nullopt},
    };
    for (const auto& row : rows) {
        scrolls.clear();
        const QDBusMessage reply = callItem(u"Scroll"_s, {row.delta, row.orientation});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << row.name;
        const auto expected = row.scrolled ? std::vector<double>{*row.scrolled} : std::vector<double>{};
        EXPECT_EQ(scrolls, expected) << row.name;
    }
}

TEST_F(StatusItemBus, WithoutAWatcherTheTrayIconStandsInUntilAPanelAppears) {
    createItem();
    ASSERT_EQ(item->presence(), StatusItem::Presence::systemTray);
    QSystemTrayIcon* tray = item->trayIcon();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->contextMenu(), &menu);
    item->show(kPlaying);
    EXPECT_TRUE(tray->isVisible());
    EXPECT_FALSE(tray->icon().isNull());
    EXPECT_EQ(tray->toolTip(), u"Tessary2\nOffice · 35%"_s);
    EXPECT_EQ(item->labelVisibility(), LabelVisibility::hidden); // the tray icon has no label

    // A click plays or pauses while it can, and opens the freshly filled menu otherwise.
    Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(fills, 0);
    StatusItemView stuck = kPlaying;
    stuck.playPausePossible = false;
    item->show(stuck);
    Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(fills, 1);
    menu.hide();

    test::FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(waitForPresence(StatusItem::Presence::statusNotifierItem));
    EXPECT_EQ(watcher.registrations(), QStringList{item->serviceName()});
    EXPECT_FALSE(tray->isVisible());
}

// The host is told by the process that owns the watcher: the stand-in watcher program, started under the real
// hosts' process names, and the test's own watcher (a process nobody knows) on desktops of either name.
TEST_F(StatusItemBus, TheLabelCountsAsShownWhereGNOMEShellOwnsTheWatcher) {
    struct Row {
        const char* process;
        LabelVisibility label;
    };
    const Row rows[] = {
        {"gnome-shell", LabelVisibility::shown},
        {"kded5", LabelVisibility::hidden},
        {"panel-6-systray", LabelVisibility::hidden},
    };
    for (const auto& row : rows) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString program = folder.filePath(QString::fromLatin1(row.process));
        ASSERT_TRUE(QFile::link(QString::fromLatin1(TESSARY_FAKE_WATCHER), program));
        QProcess watcher;
        watcher.start(program, {});
        ASSERT_TRUE(watcher.waitForReadyRead(10000)) << row.process;
        ASSERT_EQ(watcher.readLine().trimmed(), "ready") << row.process;

        createItem();
        ASSERT_TRUE(waitForPresence(StatusItem::Presence::statusNotifierItem)) << row.process;
        EXPECT_EQ(item->labelVisibility(), row.label) << row.process;
        item.reset();
        watcher.kill();
        watcher.waitForFinished();
        ASSERT_TRUE(waitUntil([&] {
            return !host.interface()->isServiceRegistered(QString::fromLatin1(StatusItem::watcherService));
        }));
    }

    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    for (const auto& [name, label] :
         {std::pair{"ubuntu:GNOME", LabelVisibility::shown}, std::pair{"KDE", LabelVisibility::hidden}}) {
        qputenv("XDG_CURRENT_DESKTOP", name);
        test::FakeStatusNotifierWatcher watcher;
        createItem();
        ASSERT_TRUE(waitForPresence(StatusItem::Presence::statusNotifierItem)) << name;
        EXPECT_EQ(item->labelVisibility(), label) << name;
        item.reset();
    }
    qputenv("XDG_CURRENT_DESKTOP", desktop);
}

// The classic tray icon's window passes the wheel on to the QSystemTrayIcon object, as Qt's XEmbed icon does.
TEST_F(StatusItemBus, TheTrayIconsWheelReachesTheControllerInQtsAngleUnits) {
    createItem();
    ASSERT_EQ(item->presence(), StatusItem::Presence::systemTray);
    QSystemTrayIcon* tray = item->trayIcon();
    ASSERT_NE(tray, nullptr);
    const auto wheel = [&](QPoint angle) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        return QCoreApplication::sendEvent(tray, &event);
    };
    EXPECT_TRUE(wheel({0, 120})); // a notch up: louder
    EXPECT_TRUE(wheel({0, -60})); // half a notch down on a touchpad
    EXPECT_TRUE(wheel({120, 0})); // sideways: nothing
    EXPECT_EQ(scrolls, (std::vector<double>{-5.0, 2.5}));
}

} // namespace
} // namespace tessary
