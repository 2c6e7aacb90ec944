// The exporter driven as a panel host drives it: from a second connection on a bus of the test's own.
#include "shell/DBusMenuExporter.h"

#include "tests/shell/HostSignals.h"

#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

// Object path and interface the exporter is registered under; every call and signal subscription
// in these tests uses them.
const QString kPath = u"/MenuBar"_s;
const QString kInterface = u"com.canonical.dbusmenu"_s;

// Each kind's image a colour of its own, so that a line showing another kind's pixels is told apart.
FavoriteIcon fakeIcon(FavoriteKind kind) {
    QImage image(4, 4, QImage::Format_ARGB32);
    // Hue is 40 degrees per kind value, for example value 2 gives 80, so the kinds' images differ
    // in colour as well as in name.
    image.fill(QColor::fromHsv(int(kind) * 40, 255, 255));
    return {.name = u"icon-"_s + caseName(kind), .image = image};
}

// The bus form of fakeIcon, with the same name and the image encoded by iconData; the expected
// layouts are built with it, so they carry the same icons the exporter sends.
DBusMenuIcon fakeBusIcon(FavoriteKind kind) {
    const FavoriteIcon icon = fakeIcon(kind);
    return {.name = icon.name, .png = iconData(icon.image)};
}

// A speaker that is its own group: it is its own coordinator and its group's only member.
Target speaker(const QString& uuid, const QString& room, const QString& ip) {
    Target target;
    target.id = u"speaker:"_s + uuid;
    target.kind = TargetKind::speaker;
    target.label = room;
    target.ip = ip;
    target.coordinatorIP = ip;
    target.coordinatorUUID = uuid;
    target.memberIPs = {ip};
    return target;
}

// Two speakers, the kitchen active and playing its queue at 25, two favorites.
MenuSnapshot smallHousehold() {
    MenuSnapshot snapshot;
    snapshot.transport = TransportState::playing;
    // The underscore in "Den_Room" comes back doubled in labels ("Den__Room"), as the lookups
    // below show, so this room checks that escaping.
    snapshot.targets = {speaker(u"RINCON_D"_s, u"Den_Room"_s, u"10.0.0.3"_s),
                        speaker(u"RINCON_K"_s, u"Kitchen"_s, u"10.0.0.2"_s)};
    snapshot.activeTargetID = u"speaker:RINCON_K"_s;
    snapshot.favorites = {
        Favorite(u"FV:2/1"_s, u"Radio_One"_s, u"x-sonosapi-stream:s1?sid=254"_s, {}, u"TuneIn station"_s),
        Favorite(u"FV:2/2"_s, u"Chill Mix"_s, u"x-sonos-http:pl.mp4?sid=204&flags=8"_s, {}, {}),
    };
    snapshot.volume = 25;
    snapshot.playback =
        PlaybackCapabilities::from(QSet<QString>{u"Play"_s, u"Pause"_s, u"Next"_s, u"Previous"_s},
                                   PlayMode::normal, u"x-rincon-queue:RINCON_K#0"_s);
    return snapshot;
}

// A layout without its ids, with the values a host decodes from their wire form: what two layouts must share
// to show the same menu.
struct Outline {
    QVariantMap properties;
    std::vector<Outline> children;
    // The defaulted equality compares properties and children recursively; two outlines are equal
    // when the menus match in everything but their ids.
    bool operator==(const Outline&) const = default;
};

QVariant decoded(const QVariant& value) {
    // Values other than a QDBusArgument have already been decoded and pass unchanged.
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return value;
    }
    const auto argument = value.value<QDBusArgument>();
    // The only structured property expected is a shortcut, a list of lists of strings; any other
    // signature is recorded as a failure.
    EXPECT_EQ(argument.currentSignature(), u"aas"_s);
    return QVariant::fromValue(qdbus_cast<DBusMenuShortcut>(argument));
}

Outline outline(const DBusMenuLayoutItem& item) {
    Outline result;
    for (auto it = item.properties.cbegin(); it != item.properties.cend(); ++it) {
        result.properties.insert(it.key(), decoded(it.value()));
    }
    for (const auto& child : item.children) {
        result.children.push_back(outline(child));
    }
    return result;
}

Outline outline(const DBusMenuNode& node) {
    // Puts a locally built menu into the same layout-item form the host receives, so that expected
    // and received menus can be compared as outlines.
    return outline(toDBusMenuLayoutItem(node));
}

// The id of the line reached through these labels.
int idAt(const DBusMenuLayoutItem& root, const QStringList& labels) {
    // Walks down from the root, taking at each level the first child whose label matches. An empty
    // path gives the root's id. A missing label records a failure and gives -1, an id the exporter
    // ignores.
    const DBusMenuLayoutItem* item = &root;
    for (const auto& label : labels) {
        const auto found =
            std::find_if(item->children.cbegin(), item->children.cend(), [&](const auto& child) {
                return child.properties.value(u"label"_s).toString() == label;
            });
        if (found == item->children.cend()) {
            ADD_FAILURE() << "no line " << labels.join(u" > "_s).toStdString();
            return -1;
        }
        item = &*found;
    }
    return item->id;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 2s) {
    QDeadlineTimer deadline(limit);
    // Signals from the exporter reach the host only while the event loop runs, so this processes
    // events in slices of up to 10 ms until the condition holds or the limit passes.
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Checked once more, so a condition that became true during the last slice still counts as
    // met.
    return condition();
}

class DBusMenuExporterTest : public testing::Test {
protected:
    // Two named connections to the session bus, so the exporter and the host have unique names of
    // their own and every message between them crosses the bus.
    DBusMenuExporterTest()
        : server(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"menu-server"_s)),
          host(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"menu-host"_s)) {}

    ~DBusMenuExporterTest() override {
        // The exporter goes first, while its connection is still open. Then both names are
        // dropped, so the next test's connections under the same names are new ones.
        exporter.reset();
        QDBusConnection::disconnectFromBus(u"menu-host"_s);
        QDBusConnection::disconnectFromBus(u"menu-server"_s);
    }

    void SetUp() override {
        ASSERT_TRUE(server.isConnected());
        ASSERT_TRUE(host.isConnected());
        // The callbacks capture the fixture. The menu is built from whatever snapshot holds when
        // the exporter asks, actions are recorded in performed, and icons are read through the
        // icons member. A test therefore changes snapshot or icons and then calls modelChanged or
        // AboutToShow.
        exporter = std::make_unique<DBusMenuExporter>(
            server, kPath, [this] { return buildMenu(snapshot); },
            [this](const MenuAction& action) { performed.push_back(action); },
            [this](FavoriteKind kind) { return icons(kind); });
        ASSERT_TRUE(exporter->isRegistered());
    }

    QDBusMessage call(const QString& method, const QVariantList& arguments = {},
                      const QString& interface = kInterface) {
        // Addressed to the server connection's unique name, where the exporter's object lives.
        auto message = QDBusMessage::createMethodCall(server.baseService(), kPath, interface, method);
        message.setArguments(arguments);
        // The exporter answers on this thread, so the wait must keep the event loop running.
        return host.call(message, QDBus::BlockWithGui, 5000);
    }

    // What a host does when the user opens the menu: AboutToShow, then the whole layout.
    DBusMenuLayoutItem open() {
        // Id 0 is the root, so this is the host opening the top-level menu.
        const QDBusMessage shown = call(u"AboutToShow"_s, {0});
        EXPECT_EQ(shown.signature(), u"b"_s) << shown.errorMessage().toStdString();
        return layout().second;
    }

    // GetLayout of the whole menu: its revision and items.
    std::pair<uint, DBusMenuLayoutItem> layout() {
        // Parent 0 with depth -1 asks for the whole tree; an empty property list asks for every
        // property.
        const QDBusMessage reply = call(u"GetLayout"_s, {0, -1, QStringList()});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(reply.signature(), u"u(ia{sv}av)"_s);
        if (reply.arguments().size() != 2) {
            ADD_FAILURE() << "GetLayout answered " << reply.arguments().size() << " values";
            return {};
        }
        return {reply.arguments()[0].toUInt(), qdbus_cast<DBusMenuLayoutItem>(reply.arguments()[1])};
    }

    void click(int id, const QString& eventId = u"clicked"_s) {
        const QDBusMessage reply =
            call(u"Event"_s, {id, eventId, QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Subscribes `heard` to both signals, with a round trip after, so that the bus has the subscriptions
    // before anything is emitted.
    void listen(HostSignals& heard) {
        ASSERT_TRUE(host.connect(server.baseService(), kPath, kInterface, u"LayoutUpdated"_s, &heard,
                                 SLOT(layoutUpdated(uint, int))));
        ASSERT_TRUE(host.connect(
            server.baseService(), kPath, kInterface, u"ItemsPropertiesUpdated"_s, &heard,
            SLOT(itemsPropertiesUpdated(QList<tessary::DBusMenuItem>, QList<tessary::DBusMenuItemKeys>))));
        // Called only for its round trip; the reply is not needed.
        layout();
    }

    QDBusConnection server;
    QDBusConnection host;
    MenuSnapshot snapshot; // what the entries are built from
    // Tests may swap this member; the exporter reads it through the fixture on each build, so a
    // swap takes effect at the next modelChanged.
    FavoriteIconSource icons = fakeIcon;
    std::vector<MenuAction> performed;
    std::unique_ptr<DBusMenuExporter> exporter;
};

TEST_F(DBusMenuExporterTest, AfterAboutToShowTheLayoutIsTheMenuOfTheFreshSnapshot) {
    snapshot = smallHousehold();
    const QDBusMessage shown = call(u"AboutToShow"_s, {0});
    ASSERT_EQ(shown.signature(), u"b"_s);
    // The exporter answers true after AboutToShow, and the host is to read the layout again;
    // GetLayout then returns the menu of the snapshot set just before.
    EXPECT_TRUE(shown.arguments()[0].toBool());

    const auto [revision, root] = layout();
    DBusMenuIds ids;
    // Expected menu built separately with ids of its own; the outline comparison ignores ids, so
    // structure, labels and decoded properties must match.
    const DBusMenuLayout expected = dbusMenuLayout(buildMenu(snapshot), ids, fakeBusIcon);
    EXPECT_EQ(outline(root), outline(expected.root));
    EXPECT_EQ(idAt(root, {u"Speakers"_s, u"Den__Room"_s}) > 0, true);
    // Neither opening the menu nor reading its layout performs an action.
    EXPECT_EQ(performed, std::vector<MenuAction>{});
}

TEST_F(DBusMenuExporterTest, ClickingALinePerformsItsActionAndNothingElseDoes) {
    snapshot = smallHousehold();
    const auto root = open();
    struct Row {
        QStringList path;
        QString eventId;
        std::vector<MenuAction> performed;
    };
    // Leaf lines perform their action when clicked. A "hovered" event, and a click on the
    // Favorites submenu itself, perform nothing.
    const Row rows[] = {
        {{u"Speakers"_s, u"Den__Room"_s}, u"clicked"_s, {MenuAction::selectTarget(u"speaker:RINCON_D"_s)}},
        {{u"Favorites"_s, u"Radio__One \u2014 TuneIn station"_s},
         u"clicked"_s,
         {MenuAction::playFavorite(u"FV:2/1"_s)}},
        {{u"Volume (25%)"_s, u"75%"_s}, u"clicked"_s, {MenuAction::setVolume(75)}},
        {{u"Quit"_s}, u"clicked"_s, {MenuAction::quit()}},
        {{u"Quit"_s}, u"hovered"_s, {}},
        {{u"Favorites"_s}, u"clicked"_s, {}},
    };
    for (const auto& row : rows) {
        // Cleared per row, so each row sees only what its own click did.
        performed.clear();
        click(idAt(root, row.path), row.eventId);
        EXPECT_EQ(performed, row.performed) << row.path.join(u" > "_s).toStdString();
    }
}

TEST_F(DBusMenuExporterTest, UnknownIdsAndLinesGoneSinceTheHostsLayoutAreIgnored) {
    snapshot = smallHousehold();
    const auto root = open();
    const int radio = idAt(root, {u"Favorites"_s, u"Radio__One \u2014 TuneIn station"_s});
    const int chill = idAt(root, {u"Favorites"_s, u"Chill Mix \u2014 Apple Music"_s});
    // The Chill Mix line is removed after the host has read the layout, so the host still holds
    // its id.
    snapshot.favorites.removeLast();
    exporter->modelChanged();

    // A line that has gone, an id never given out and a negative id: all are answered and ignored.
    click(chill);
    click(4242);
    click(-1);
    EXPECT_EQ(performed, std::vector<MenuAction>{});

    const auto event = [](int id) {
        return DBusMenuEvent{
            .id = id, .eventId = u"clicked"_s, .data = QDBusVariant(QVariant(0)), .timestamp = 0};
    };
    const QDBusMessage group = call(
        u"EventGroup"_s, {QVariant::fromValue(DBusMenuEventList{event(4242), event(chill), event(radio)})});
    ASSERT_EQ(group.signature(), u"ai"_s) << group.errorMessage().toStdString();
    // EventGroup returns the ids it could not deliver, here the unknown 4242 and the removed Chill
    // Mix line, in the order they were sent; the still-valid radio line is performed.
    EXPECT_EQ(qdbus_cast<QList<int>>(group.arguments()[0]), (QList<int>{4242, chill}));
    EXPECT_EQ(performed, std::vector<MenuAction>{MenuAction::playFavorite(u"FV:2/1"_s)});

    // Asking about an unknown parent or a removed line gets an error reply, and the exporter keeps
    // answering after it.
    EXPECT_EQ(call(u"GetLayout"_s, {4242, -1, QStringList()}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(call(u"GetProperty"_s, {chill, u"label"_s}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(layout().second.id, 0) << "still answering";
}

TEST_F(DBusMenuExporterTest, ChangesOfShapeRaiseTheRevisionAndChangesOfStateSendTheProperties) {
    HostSignals heard;
    ASSERT_TRUE(host.connect(server.baseService(), kPath, kInterface, u"LayoutUpdated"_s, &heard,
                             SLOT(layoutUpdated(uint, int))));
    ASSERT_TRUE(host.connect(
        server.baseService(), kPath, kInterface, u"ItemsPropertiesUpdated"_s, &heard,
        SLOT(itemsPropertiesUpdated(QList<tessary::DBusMenuItem>, QList<tessary::DBusMenuItemKeys>))));
    // A round trip after the subscriptions, so that the bus has them before anything is emitted.
    const uint initial = layout().first;

    snapshot = smallHousehold();
    exporter->modelChanged();
    // The first change, from the empty snapshot to the household, changes the menu's shape: one
    // LayoutUpdated for parent 0 with a higher revision.
    ASSERT_TRUE(waitFor([&] { return heard.layoutUpdates.size() == 1; }));
    EXPECT_GT(heard.layoutUpdates[0].first, initial);
    EXPECT_EQ(heard.layoutUpdates[0].second, 0);
    const auto [first, root] = layout();
    // GetLayout reports the same revision the signal carried.
    EXPECT_EQ(first, heard.layoutUpdates[0].first);

    snapshot.favorites.append(Favorite(u"FV:2/3"_s, u"Jazz"_s, u"x-sonosapi-stream:s2?sid=254"_s, {}, {}));
    // AboutToShow rebuilds from the snapshot too, so the added favorite appears without
    // modelChanged and raises the revision again.
    call(u"AboutToShow"_s, {0});
    ASSERT_TRUE(waitFor([&] { return heard.layoutUpdates.size() == 2; }));
    EXPECT_GT(heard.layoutUpdates[1].first, first);

    snapshot.favorites.removeFirst();
    exporter->modelChanged();
    // The second call finds the menu it just published and sends nothing; the count checked at the
    // end shows no fourth update.
    exporter->modelChanged(); // nothing new
    ASSERT_TRUE(waitFor([&] { return heard.layoutUpdates.size() == 3; }));
    EXPECT_GT(heard.layoutUpdates[2].first, heard.layoutUpdates[1].first);
    EXPECT_EQ(layout().first, heard.layoutUpdates[2].first);

    snapshot.muted = true;
    exporter->modelChanged();
    ASSERT_TRUE(waitFor([&] { return heard.propertyUpdates.size() == 1; }));
    const auto& [updated, removed] = heard.propertyUpdates[0];
    ASSERT_EQ(updated.size(), 1);
    EXPECT_EQ(updated[0].id, idAt(root, {u"Volume (25%)"_s, u"Mute"_s}));
    // Muting changes only the Mute line's toggle state, 1 meaning checked, so just that property
    // of that line is sent.
    EXPECT_EQ(updated[0].properties, (QVariantMap{{u"toggle-state"_s, 1}}));
    EXPECT_TRUE(removed.isEmpty());

    EXPECT_EQ(layout().first, heard.layoutUpdates[2].first);
    EXPECT_EQ(heard.layoutUpdates.size(), 3U) << "no new layout for a check mark, none without a change";
}

TEST_F(DBusMenuExporterTest, PublishingAnUnchangedMenuSendsNothing) {
    snapshot = smallHousehold();
    exporter->modelChanged();
    HostSignals heard;
    listen(heard);
    // The revision after the household menu is published, before the repeated publications.
    const uint revision = layout().first;

    for (int i = 0; i < 5; ++i) {
        exporter->modelChanged();
    }
    call(u"AboutToShow"_s, {0});
    // A change after them, as a marker: signals arrive in the order they were sent, so once the marker is
    // here anything the unchanged publications sent would be too.
    snapshot.muted = true;
    exporter->modelChanged();
    ASSERT_TRUE(waitFor([&] { return !heard.propertyUpdates.empty(); }));
    QCoreApplication::processEvents();
    // Five unchanged publications and an AboutToShow sent no layout update, and the marker alone
    // produced properties.
    EXPECT_EQ(heard.layoutUpdates.size(), 0U);
    EXPECT_EQ(heard.propertyUpdates.size(), 1U);
    EXPECT_EQ(layout().first, revision);
}

// GNOME's AppIndicator client: it reads the layout with only the `type` and `children-display` properties,
// then each new item's properties as a group, sends AboutToShow for a submenu it opens and "opened" events,
// and may click an id of the layout it read before the last change reached it.
TEST_F(DBusMenuExporterTest, AHostFollowingLayoutsAsGNOMEDoesGetsFreshIdsForLinesThatMoved) {
    HostSignals heard;
    listen(heard);
    // The only two properties this host asks for in GetLayout.
    const QStringList shapeOnly = {u"type"_s, u"children-display"_s};
    const auto shape = [&] {
        const QDBusMessage reply = call(u"GetLayout"_s, {0, -1, shapeOnly});
        EXPECT_EQ(reply.signature(), u"u(ia{sv}av)"_s) << reply.errorMessage().toStdString();
        return qdbus_cast<DBusMenuLayoutItem>(reply.arguments().value(1));
    };
    // Reads every property of each child through GetGroupProperties; a separator is shown as "-".
    const auto labels = [&](const DBusMenuLayoutItem& parent) {
        QList<int> ids;
        for (const auto& child : parent.children) {
            ids.append(child.id);
        }
        const QDBusMessage reply = call(u"GetGroupProperties"_s, {QVariant::fromValue(ids), QStringList()});
        QStringList texts;
        for (const auto& item : qdbus_cast<DBusMenuItemList>(reply.arguments().value(0))) {
            texts.append(item.properties.value(u"type"_s) == u"separator"_s
                             ? u"-"_s
                             : item.properties.value(u"label"_s).toString());
        }
        return texts;
    };

    const DBusMenuLayoutItem first = shape();
    // A standard line without a submenu sends neither property, so the filtered map is empty; the
    // separator sends only its type.
    EXPECT_EQ(first.children[0].properties, QVariantMap()) << "a standard line has neither property";
    EXPECT_EQ(first.children[1].properties, (QVariantMap{{u"type"_s, u"separator"_s}}));
    // The menu of an empty snapshot.
    EXPECT_EQ(labels(first), (QStringList{u"No speakers found"_s, u"-"_s, u"Rescan Speakers"_s, u"Quit"_s}));

    snapshot = smallHousehold();
    exporter->modelChanged();
    ASSERT_TRUE(waitFor([&] { return heard.layoutUpdates.size() == 1; }));
    const DBusMenuLayoutItem grown = shape();
    QStringList expected;
    for (const auto& entry : buildMenu(snapshot)) {
        // Underscores are doubled, as the exporter escapes them in labels.
        expected.append(entry.kind == MenuEntry::Kind::separator ? u"-"_s
                                                                 : lineText(entry).replace(u'_', u"__"_s));
    }
    EXPECT_EQ(labels(grown), expected);
    // Ids are not reused for other lines, so a stale click from the first menu can never land on a
    // different line of the new one.
    for (const auto& line : first.children) {
        EXPECT_FALSE(std::any_of(grown.children.cbegin(), grown.children.cend(),
                                 [&](const auto& child) { return child.id == line.id; }))
            << "id " << line.id << " of the first menu came back in another place";
    }
    const auto submenu = std::find_if(grown.children.cbegin(), grown.children.cend(), [](const auto& child) {
        return child.properties.value(u"children-display"_s) == u"submenu"_s;
    });
    ASSERT_NE(submenu, grown.children.cend());
    // Opening a submenu with AboutToShow and an "opened" event must be accepted; the check below
    // shows neither performs an action.
    const QDBusMessage shown = call(u"AboutToShow"_s, {submenu->id});
    ASSERT_EQ(shown.signature(), u"b"_s) << shown.errorMessage().toStdString();
    click(submenu->id, u"opened"_s);

    // Clicks on the first menu's lines, which that host may still show: Rescan and Quit are gone from where
    // it saw them, so nothing happens.
    for (const auto& line : first.children) {
        click(line.id);
    }
    // The fourth line of the first menu, Quit, whose id no longer exists.
    const QDBusMessage stale = call(u"AboutToShow"_s, {first.children[3].id});
    EXPECT_EQ(stale.signature(), u"b"_s)
        << "a stale id is answered, and the host told to read the layout again";
    EXPECT_EQ(performed, std::vector<MenuAction>{});
    // Still one layout update: opening the submenu and the stale ids changed nothing.
    EXPECT_EQ(heard.layoutUpdates.size(), 1U);
}

TEST_F(DBusMenuExporterTest, FavoritesCarryTheirIconsNameAndPixels) {
    snapshot = smallHousehold();
    const auto root = open();
    const int radio = idAt(root, {u"Favorites"_s, u"Radio__One \u2014 TuneIn station"_s});
    const QDBusMessage reply =
        call(u"GetGroupProperties"_s, {QVariant::fromValue(QList<int>{radio}), QStringList()});
    const auto items = qdbus_cast<DBusMenuItemList>(reply.arguments().value(0));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].properties.value(u"icon-name"_s), QVariant(u"icon-station"_s));
    const QByteArray data = items[0].properties.value(u"icon-data"_s).toByteArray();
    // The PNG sent is decoded and converted to the format fakeIcon uses, so QImage equality
    // compares pixels.
    EXPECT_EQ(QImage::fromData(data, "PNG").convertToFormat(QImage::Format_ARGB32),
              fakeIcon(FavoriteKind::station).image);
}

// The bytes a changed image is sent as must be its own, also when it is the image another kind had before.
TEST_F(DBusMenuExporterTest, AChangedImageReachesHostsAsItsLinesIconData) {
    snapshot = smallHousehold();
    const auto root = open();
    const int radio = idAt(root, {u"Favorites"_s, u"Radio__One \u2014 TuneIn station"_s});
    HostSignals heard;
    listen(heard);
    // Decodes the radio line's icon data from the given properties update, or gives a null image
    // if that line was not among the updated items.
    const auto sentImage = [&](std::size_t update) {
        const auto& [updated, removed] = heard.propertyUpdates.at(update);
        EXPECT_TRUE(removed.isEmpty());
        for (const auto& item : updated) {
            if (item.id == radio) {
                return QImage::fromData(item.properties.value(u"icon-data"_s).toByteArray(), "PNG")
                    .convertToFormat(QImage::Format_ARGB32);
            }
        }
        return QImage();
    };

    // The station line now gets the album image. Only its icon changes, so a properties update is
    // sent and no layout update.
    icons = [](FavoriteKind kind) {
        return fakeIcon(kind == FavoriteKind::station ? FavoriteKind::album : kind);
    };
    exporter->modelChanged();
    ASSERT_TRUE(waitFor([&] { return heard.propertyUpdates.size() == 1; }));
    EXPECT_EQ(sentImage(0), fakeIcon(FavoriteKind::album).image);

    // Back to the station's own image, the one the album image replaced; the bytes sent must be
    // these pixels and not those sent before.
    icons = fakeIcon;
    exporter->modelChanged();
    ASSERT_TRUE(waitFor([&] { return heard.propertyUpdates.size() == 2; }));
    EXPECT_EQ(sentImage(1), fakeIcon(FavoriteKind::station).image);
    EXPECT_EQ(heard.layoutUpdates.size(), 0U);
}

TEST_F(DBusMenuExporterTest, HostsReadTheInterfacesPropertiesAndSingleItems) {
    const auto property = [&](const QString& name) {
        // Read through the standard Properties interface; the value comes wrapped in a
        // QDBusVariant.
        const QDBusMessage reply = call(u"Get"_s, {kInterface, name}, u"org.freedesktop.DBus.Properties"_s);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    };
    EXPECT_EQ(property(u"Version"_s), QVariant(3U));
    EXPECT_EQ(property(u"TextDirection"_s), QVariant(u"ltr"_s));
    EXPECT_EQ(property(u"Status"_s), QVariant(u"normal"_s));
    EXPECT_EQ(property(u"IconThemePath"_s).toStringList(), QStringList());

    // No snapshot was set, so this is the menu of no speakers, which still has Quit.
    const int quit = idAt(layout().second, {u"Quit"_s}); // the menu of no speakers
    const QDBusMessage shortcut = call(u"GetProperty"_s, {quit, u"shortcut"_s});
    ASSERT_EQ(shortcut.signature(), u"v"_s) << shortcut.errorMessage().toStdString();
    // Quit's shortcut is Control+q, sent as a list of key lists.
    EXPECT_EQ(decoded(shortcut.arguments()[0].value<QDBusVariant>().variant()),
              QVariant::fromValue(DBusMenuShortcut{{u"Control"_s, u"q"_s}}));

    const QDBusMessage group =
        call(u"GetGroupProperties"_s, {QVariant::fromValue(QList<int>{quit, 4242}), QStringList{u"label"_s}});
    ASSERT_EQ(group.signature(), u"a(ia{sv})"_s) << group.errorMessage().toStdString();
    const auto items = qdbus_cast<DBusMenuItemList>(group.arguments()[0]);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].id, quit);
    EXPECT_EQ(items[0].properties, (QVariantMap{{u"label"_s, u"Quit"_s}}));

    // AboutToShowGroup answers with the ids that need an update and then the ids not found: the
    // root in the first list, 4242 in the second.
    const QDBusMessage shown = call(u"AboutToShowGroup"_s, {QVariant::fromValue(QList<int>{0, 4242})});
    ASSERT_EQ(shown.signature(), u"aiai"_s) << shown.errorMessage().toStdString();
    EXPECT_EQ(qdbus_cast<QList<int>>(shown.arguments()[0]), QList<int>{0});
    EXPECT_EQ(qdbus_cast<QList<int>>(shown.arguments()[1]), QList<int>{4242});
}

} // namespace
} // namespace tessary
