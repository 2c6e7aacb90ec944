// The built tray program as a desktop runs it: started as a process on a bus of its own, with a watcher
// written for the test standing in for the panel, against a simulated household inside the private network.
// It is driven only through what a panel host and a media-key daemon send over D-Bus, and judged by what the
// simulated speakers received and became.
#include "shell/DBusMenuTypes.h"
#include "tests/support/FakeNotificationDaemon.h"
#include "tests/support/FakeStatusNotifierWatcher.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimulatorFixture.h"
#include "tools/sim/HouseholdFile.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include <signal.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {
namespace {

using sim::SpeakerIndex;

// Kitchen coordinates a paused group with Den; Office is alone. Two favorites to play.
enum Room : SpeakerIndex { kitchen, den, office };
const QString kKitchenIP = u"127.0.0.2"_s;
const QString kDenIP = u"127.0.0.3"_s;
const QString kGroupLabel = u"Kitchen + Den"_s;

constexpr const char* kHousehold = R"({
  "speakers": [
    { "room": "Kitchen", "mac": "000E58A00001", "transport": "PAUSED_PLAYBACK", "volume": 20,
      "plays": { "source": "queue", "track": 1 },
      "queue": [ { "title": "Blue in Green", "artist": "Miles Davis" }, { "title": "So What", "artist": "Miles Davis" } ] },
    { "room": "Den", "mac": "000E58A00002", "volume": 20 },
    { "room": "Office", "mac": "000E58A00003", "volume": 25 }
  ],
  "groups": [ { "coordinator": "Kitchen", "members": ["Kitchen", "Den"] } ],
  "favorites": [
    { "kind": "station", "title": "Radio Paradise", "description": "TuneIn Station" },
    { "kind": "playlist", "title": "Evening Jazz" }
  ]
})";

constexpr auto kMenuInterface = "com.canonical.dbusmenu";
constexpr auto kItemPath = "/StatusNotifierItem";
constexpr auto kItemInterface = "org.kde.StatusNotifierItem";

// A line of the menu: its id and properties, or nothing when no line matched.
std::optional<DBusMenuLayoutItem> findLine(const DBusMenuLayoutItem& item,
                                           const std::function<bool(const QString& label)>& matches) {
    for (const auto& child : item.children) {
        if (matches(child.properties.value(u"label"_s).toString())) {
            return child;
        }
        if (auto found = findLine(child, matches)) {
            return found;
        }
    }
    return std::nullopt;
}

bool enabled(const DBusMenuLayoutItem& line) {
    return line.properties.value(u"enabled"_s, true).toBool();
}

class TrayProgramTest : public test::SimulatorFixture {
protected:
    void SetUp() override {
        SimulatorFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        registerDBusMenuTypes();
        const auto file = sim::parseHousehold(householdText(), QString());
        ASSERT_TRUE(file.ok()) << file.error.toStdString();
        start(file.household);
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(host.isConnected());
        ASSERT_TRUE(watcher.isRegistered());
    }

    ~TrayProgramTest() override { QDBusConnection::disconnectFromBus(u"host"_s); }

    // The simulated household, as a household file.
    virtual const char* householdText() const { return kHousehold; }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(10000);
        }
    }

    // The program's environment: the test's bus, no display, and nothing of the user's configuration.
    QProcessEnvironment environment() const {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        for (const auto* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            environment.insert(QString::fromLatin1(name), scratch.filePath(QString::fromLatin1(name)));
        }
        // Qt wants this one to exist and be private to the user, as the scratch directory is.
        environment.insert(u"XDG_RUNTIME_DIR"_s, scratch.path());
        // The test's watcher is no host the program knows, so the desktop's name tells whether the host shows
        // the label: KDE's does not.
        environment.insert(u"XDG_CURRENT_DESKTOP"_s, u"KDE"_s);
        return environment;
    }

    // Starts the program and waits until it has registered its item with the watcher.
    void launch() {
        program.setProcessEnvironment(environment());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QString::fromUtf8(TESSARY_PROGRAM), QStringList());
        ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();
        item = u"org.kde.StatusNotifierItem-%1-1"_s.arg(program.processId());
        ASSERT_TRUE(waitFor([&] { return watcher.registrations().contains(item); }, 30s))
            << "registered: " << watcher.registrations().join(u", "_s).toStdString();
    }

    // SIGTERM, as a session that ends sends it: the program must end on its own with status 0.
    void terminate() {
        ASSERT_EQ(::kill(pid_t(program.processId()), SIGTERM), 0);
        ASSERT_TRUE(waitFor([&] { return program.state() == QProcess::NotRunning; }, 30s));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }

    // Runs the event loop (the watcher answers on it) until `done` holds; false when `limit` passes first.
    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        return test::spinUntil(done, limit);
    }

    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments) {
        auto message = QDBusMessage::createMethodCall(item, path, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = host.asyncCall(message);
        EXPECT_TRUE(waitFor([&] { return pending.isFinished(); })) << method.toStdString();
        return pending.reply();
    }

    QDBusMessage callItem(const QString& method, const QVariantList& arguments) {
        return call(QString::fromLatin1(kItemPath), QString::fromLatin1(kItemInterface), method, arguments);
    }

    // The menu's object path, as a host reads it from the item.
    QString menuPath() {
        const auto reply = call(QString::fromLatin1(kItemPath), u"org.freedesktop.DBus.Properties"_s,
                                u"Get"_s, {QString::fromLatin1(kItemInterface), u"Menu"_s});
        return qvariant_cast<QDBusObjectPath>(reply.arguments().value(0).value<QDBusVariant>().variant())
            .path();
    }

    // What a host does when the user opens the menu: AboutToShow, then the whole layout.
    DBusMenuLayoutItem openMenu() {
        const QString path = menuPath();
        const QString interface = QString::fromLatin1(kMenuInterface);
        call(path, interface, u"AboutToShow"_s, {0});
        const auto reply = call(path, interface, u"GetLayout"_s, {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
            ADD_FAILURE() << "GetLayout: " << reply.errorMessage().toStdString();
            return {};
        }
        return qdbus_cast<DBusMenuLayoutItem>(reply.arguments()[1]);
    }

    // Opens the menu until a line matches `ready` (the program learns the household in the background).
    std::optional<DBusMenuLayoutItem>
    waitForLine(const std::function<bool(const QString&)>& matches,
                const std::function<bool(const DBusMenuLayoutItem&)>& ready) {
        std::optional<DBusMenuLayoutItem> line;
        waitFor(
            [&] {
                line = findLine(openMenu(), matches);
                return line && ready(*line);
            },
            30s);
        return line;
    }

    // Chooses the group from the menu once the program has found it; its line becomes the checked one.
    void chooseGroup() { chooseTarget(kGroupLabel); }

    void chooseTarget(const QString& label) {
        const auto isTarget = [&](const QString& line) { return line == label; };
        const auto target = waitForLine(isTarget, [](const auto&) { return true; });
        ASSERT_TRUE(target) << "no line for " << label.toStdString();
        click(target->id);
        const auto chosen = waitForLine(isTarget, [](const DBusMenuLayoutItem& line) {
            return line.properties.value(u"toggle-state"_s).toInt() == 1;
        });
        ASSERT_TRUE(chosen && chosen->properties.value(u"toggle-state"_s).toInt() == 1);
    }

    void click(int id) {
        const auto reply = call(menuPath(), QString::fromLatin1(kMenuInterface), u"Event"_s,
                                {id, u"clicked"_s, QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Runs playerctl against the program's player to its end; its output, trimmed.
    QString playerctl(const QStringList& arguments) {
        const QString command = QStandardPaths::findExecutable(u"playerctl"_s);
        EXPECT_FALSE(command.isEmpty()) << "playerctl is missing; scripts/install-deps installs it";
        QProcess process;
        process.start(command, QStringList{u"-p"_s, u"tessary"_s} + arguments);
        EXPECT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The requests for `action` since the log was last cleared.
    std::vector<sim::LoggedRequest> requestsFor(const QString& action) const {
        std::vector<sim::LoggedRequest> found;
        for (const auto& request : simulator->requests()) {
            if (request.action == action) {
                found.push_back(request);
            }
        }
        return found;
    }

    static QString argument(const sim::LoggedRequest& request, const QString& name) {
        for (const auto& [key, value] : request.arguments) {
            if (key == name) {
                return value;
            }
        }
        return {};
    }

    sim::TransportState kitchenTransport() const { return simulator->speaker(kitchen).transport; }

    // One scroll over the item, then: after the debounce, the group's new volume goes to each member once.
    void scrollMovesTheGroupTo(int delta, const QString& orientation, int volume) {
        SCOPED_TRACE(u"%1 %2"_s.arg(delta).arg(orientation).toStdString());
        simulator->clearLog();
        const qint64 sentAt = simulator->elapsedMs();
        const auto reply = callItem(u"Scroll"_s, {delta, orientation});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        ASSERT_TRUE(waitFor([&] {
            return simulator->speaker(kitchen).volume == volume && simulator->speaker(den).volume == volume;
        })) << "Kitchen "
            << simulator->speaker(kitchen).volume << ", Den " << simulator->speaker(den).volume;
        const auto writes = requestsFor(u"SetVolume"_s);
        ASSERT_EQ(writes.size(), 2u);
        QStringList speakers;
        for (const auto& write : writes) {
            speakers << write.speaker;
            EXPECT_EQ(argument(write, u"DesiredVolume"_s), QString::number(volume));
            EXPECT_GE(write.timeMs - sentAt, 150) << "sent before the scroll gesture had settled";
        }
        speakers.sort();
        EXPECT_EQ(speakers, (QStringList{kKitchenIP, kDenIP}));
    }

    QTemporaryDir scratch;
    QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"host"_s);
    test::FakeStatusNotifierWatcher watcher;
    QProcess program;
    QString item; // the program's status item on the bus
};

TEST_F(TrayProgramTest, DrivenOverDBusItPlaysPausesPlaysAFavoriteAndScrollsTheChosenGroup) {
    launch();
    ASSERT_FALSE(HasFatalFailure());

    chooseGroup();
    ASSERT_FALSE(HasFatalFailure());
    const auto play = waitForLine([](const QString& label) { return label == u"Play"_s; }, enabled);
    ASSERT_TRUE(play && enabled(*play)) << "the paused group offers no Play";

    // A left click on the item plays the group: Play goes to its coordinator.
    simulator->clearLog();
    const auto activated = callItem(u"Activate"_s, {0, 0});
    EXPECT_EQ(activated.type(), QDBusMessage::ReplyMessage) << activated.errorMessage().toStdString();
    ASSERT_TRUE(waitFor([&] { return kitchenTransport() == sim::TransportState::playing; }));
    const auto plays = requestsFor(u"Play"_s);
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].speaker, kKitchenIP);

    // The media keys show what the chosen target plays, and play-pause pauses its coordinator.
    EXPECT_TRUE(waitFor([&] { return playerctl({u"metadata"_s, u"xesam:title"_s}) == u"Blue in Green"_s; }));
    ASSERT_TRUE(waitFor([&] { return playerctl({u"status"_s}) == u"Playing"_s; }));
    simulator->clearLog();
    playerctl({u"play-pause"_s});
    ASSERT_TRUE(waitFor([&] { return kitchenTransport() == sim::TransportState::pausedPlayback; }));
    const auto pauses = requestsFor(u"Pause"_s);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_EQ(pauses[0].speaker, kKitchenIP);

    // The station's line plays it on the coordinator, in place of the queue.
    const auto station =
        waitForLine([](const QString& label) { return label.startsWith(u"Radio Paradise"_s); }, enabled);
    ASSERT_TRUE(station) << "no line for the station";
    simulator->clearLog();
    click(station->id);
    ASSERT_TRUE(waitFor([&] {
        return kitchenTransport() == sim::TransportState::playing &&
               simulator->speaker(kitchen).source.kind == sim::SourceKind::radio;
    }));
    const auto uris = requestsFor(u"SetAVTransportURI"_s);
    ASSERT_EQ(uris.size(), 1u);
    EXPECT_EQ(uris[0].speaker, kKitchenIP);
    EXPECT_EQ(argument(uris[0], u"CurrentURI"_s), simulator->household().favorites.at(0).uri);

    // The wheel needs the volume the program last read.
    ASSERT_TRUE(waitForLine([](const QString& label) { return label == u"Volume (20%)"_s; },
                            [](const auto&) { return true; }));
    // The wheel up in either host's convention is one step louder for every member.
    scrollMovesTheGroupTo(120, u"Vertical"_s, 21);
    scrollMovesTheGroupTo(-1, u"vertical"_s, 22);
    // Half a notch down on a Plasma touchpad moves nothing yet; the other half makes one step quieter.
    simulator->clearLog();
    EXPECT_EQ(callItem(u"Scroll"_s, {-60, u"Vertical"_s}).type(), QDBusMessage::ReplyMessage);
    scrollMovesTheGroupTo(-60, u"Vertical"_s, 21);

    terminate();
}

// Plasma shows no label, so a refused command's message also goes out, once, as a desktop notification.
TEST_F(TrayProgramTest, ARefusedCommandBecomesOneDesktopNotificationWhereTheHostShowsNoLabel) {
    test::FakeNotificationDaemon daemon;
    ASSERT_TRUE(daemon.isRegistered());
    launch();
    ASSERT_FALSE(HasFatalFailure());
    chooseGroup();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitForLine([](const QString& label) { return label == u"Volume (20%)"_s; },
                            [](const auto&) { return true; }));

    simulator->setFault(kitchen, u"SetVolume"_s,
                        sim::Fault{.kind = sim::FaultKind::upnpError, .upnpCode = 701});
    EXPECT_EQ(callItem(u"Scroll"_s, {120, u"Vertical"_s}).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitFor([&] { return !daemon.calls().empty(); })) << "no notification";
    const QVariantList notification = daemon.calls().at(0).arguments();
    EXPECT_EQ(notification.at(0).toString(), u"Tessary2"_s);
    EXPECT_EQ(notification.at(2).toString(), u"org.tessary.Tessary2"_s);
    EXPECT_EQ(notification.at(3).toString(), u"Not available right now"_s);
    EXPECT_EQ(notification.at(7).toInt(), 3000);
    // The redraws while it shows and the one when it expires send nothing more.
    EXPECT_FALSE(waitFor([&] { return daemon.calls().size() > 1; }, 4s));

    terminate();
}

TEST_F(TrayProgramTest, ASecondStartLeavesTheFirstRunningAndSIGTERMEndsItCleanly) {
    launch();
    ASSERT_FALSE(HasFatalFailure());

    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(QString::fromUtf8(TESSARY_PROGRAM), QStringList());
    ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 30s));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("already running"));

    // The first one still serves its item.
    EXPECT_EQ(program.state(), QProcess::Running);
    const auto title = call(QString::fromLatin1(kItemPath), u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                            {QString::fromLatin1(kItemInterface), u"Title"_s});
    EXPECT_EQ(title.arguments().value(0).value<QDBusVariant>().variant().toString(), u"Tessary2"_s);

    terminate();
}

// Kitchen coordinates a group with Den, playing its queue; every other room plays alone, each with a picture
// a client must not show (Porch plays a station).
constexpr const char* kArtHousehold = R"({
  "speakers": [
    { "room": "Kitchen", "mac": "000E58A00011", "transport": "PLAYING", "volume": 20,
      "plays": { "source": "queue", "track": 1, "position": 42 },
      "queue": [ { "title": "Blue in Green", "artist": "Miles Davis", "album": "Kind of Blue", "duration": 337,
                   "art": "/art/blue.png" } ] },
    { "room": "Den", "mac": "000E58A00012", "volume": 20 },
    { "room": "Office", "mac": "000E58A00013", "transport": "PLAYING", "volume": 25, "plays": { "source": "queue" },
      "queue": [ { "title": "Too Big", "artist": "Oversize", "album": "Three Megabytes", "duration": 200,
                   "art": "/art/huge.png" } ] },
    { "room": "Study", "mac": "000E58A00014", "transport": "PLAYING", "plays": { "source": "queue" },
      "queue": [ { "title": "Waiting", "artist": "The Slow Server", "album": "Eight Seconds", "duration": 180,
                   "art": "/art/slow.png" } ] },
    { "room": "Hall", "mac": "000E58A00015", "transport": "PLAYING", "plays": { "source": "queue" },
      "queue": [ { "title": "A Page", "artist": "Mislabelled", "album": "HTML", "duration": 150,
                   "art": "/art/not-an-image.png" } ] },
    { "room": "Bedroom", "mac": "000E58A00016", "transport": "PLAYING", "plays": { "source": "queue" },
      "queue": [ { "title": "Borrowed Cover", "artist": "Elsewhere", "album": "Another Host", "duration": 210,
                   "art": "http://127.0.0.2:1400/art/red.png" } ] },
    { "room": "Porch", "mac": "000E58A00017", "transport": "PLAYING",
      "plays": { "source": "radio", "station": "Radio Paradise" } }
  ],
  "groups": [ { "coordinator": "Kitchen", "members": ["Kitchen", "Den"] } ]
})";

enum ArtRoom : SpeakerIndex { artKitchen, artDen, artOffice };

// The desktop's media controls as playerctl sees them: what plays with its picture, the volume and shuffle
// written from the desktop, and what a station offers.
class MediaPlayerProgramTest : public TrayProgramTest {
protected:
    const char* householdText() const override { return kArtHousehold; }

    // A property of the program's player, read as a host reads it.
    QVariant playerProperty(const QString& name) {
        auto message =
            QDBusMessage::createMethodCall(u"org.mpris.MediaPlayer2.tessary"_s, u"/org/mpris/MediaPlayer2"_s,
                                           u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        message.setArguments({u"org.mpris.MediaPlayer2.Player"_s, name});
        QDBusPendingCall pending = host.asyncCall(message);
        EXPECT_TRUE(waitFor([&] { return pending.isFinished(); })) << name.toStdString();
        return pending.reply().arguments().value(0).value<QDBusVariant>().variant();
    }

    QString metadata(const QString& key) {
        return playerctl({u"metadata"_s, u"--format"_s, u"{{"_s + key + u"}}"_s});
    }

    // Waits until the player shows `title`, the chosen target's track.
    void waitForTitle(const QString& title) {
        ASSERT_TRUE(waitFor([&] { return metadata(u"xesam:title"_s) == title; }, 30s))
            << "shown: " << metadata(u"xesam:title"_s).toStdString();
    }
};

TEST_F(MediaPlayerProgramTest, PlayerctlSeesTheTrackAndItsPictureAndSetsVolumeAndShuffle) {
    launch();
    ASSERT_FALSE(HasFatalFailure());
    chooseGroup();
    ASSERT_FALSE(HasFatalFailure());
    waitForTitle(u"Blue in Green"_s);
    EXPECT_EQ(metadata(u"xesam:artist"_s), u"Miles Davis"_s);
    EXPECT_EQ(metadata(u"xesam:album"_s), u"Kind of Blue"_s);
    EXPECT_EQ(metadata(u"mpris:length"_s), u"337000000"_s);
    EXPECT_EQ(playerctl({u"status"_s}), u"Playing"_s);
    ASSERT_TRUE(waitFor([&] { return !metadata(u"mpris:artUrl"_s).isEmpty(); })) << "no art";
    const QUrl art(metadata(u"mpris:artUrl"_s));
    EXPECT_EQ(art.scheme(), u"file"_s);
    EXPECT_TRUE(art.toLocalFile().startsWith(scratch.filePath(u"XDG_CACHE_HOME/tessary/art/"_s)))
        << art.toString().toStdString();
    QFile picture(art.toLocalFile());
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly)) << "the picture is not on disk";
    EXPECT_TRUE(picture.readAll().startsWith("\x89PNG"));
    EXPECT_GE(playerProperty(u"Position"_s).toLongLong(), 42'000'000);

    // The desktop's slider: the group's new level goes once to each member, as every volume of a group does.
    simulator->clearLog();
    playerctl({u"volume"_s, u"0.4"_s});
    ASSERT_TRUE(waitFor([&] {
        return simulator->speaker(artKitchen).volume == 40 && simulator->speaker(artDen).volume == 40;
    }));
    const auto groupWrites = requestsFor(u"SetVolume"_s);
    QStringList members;
    for (const auto& write : groupWrites) {
        members << write.speaker;
        EXPECT_EQ(argument(write, u"DesiredVolume"_s), u"40"_s);
    }
    members.sort();
    EXPECT_EQ(members, (QStringList{u"127.0.0.2"_s, u"127.0.0.3"_s}));
    EXPECT_TRUE(requestsFor(u"SetGroupVolume"_s).empty());
    ASSERT_TRUE(waitFor([&] { return playerctl({u"volume"_s}).toDouble() == 0.4; }));

    // The shuffle switch: the coordinator's play mode changes, and the player says so.
    playerctl({u"shuffle"_s, u"On"_s});
    ASSERT_TRUE(
        waitFor([&] { return simulator->speaker(artKitchen).playMode == sim::PlayMode::shuffleNoRepeat; }));
    ASSERT_TRUE(waitFor([&] { return playerctl({u"shuffle"_s}) == u"On"_s; }));
    EXPECT_EQ(playerctl({u"loop"_s}), u"None"_s);

    // A speaker alone: one request, to itself.
    chooseTarget(u"Office"_s);
    ASSERT_FALSE(HasFatalFailure());
    waitForTitle(u"Too Big"_s);
    simulator->clearLog();
    playerctl({u"volume"_s, u"0.4"_s});
    ASSERT_TRUE(waitFor([&] { return simulator->speaker(artOffice).volume == 40; }));
    const auto speakerWrites = requestsFor(u"SetVolume"_s);
    ASSERT_EQ(speakerWrites.size(), 1u);
    EXPECT_EQ(speakerWrites[0].speaker, u"127.0.0.4"_s);

    // A station: no next track, and no shuffle to switch.
    chooseTarget(u"Porch"_s);
    ASSERT_FALSE(HasFatalFailure());
    waitForTitle(u"Radio Paradise"_s);
    EXPECT_EQ(metadata(u"xesam:artist"_s), u"Porch"_s) << "where it plays, on the second line";
    ASSERT_TRUE(waitFor([&] { return playerProperty(u"CanGoNext"_s) == QVariant(false); }));
    EXPECT_EQ(playerProperty(u"CanSeek"_s), QVariant(false));

    terminate();
}

// A picture too big, too slow, not a picture, or from another speaker is left out; the rest of the track and
// the polls go on as without it.
TEST_F(MediaPlayerProgramTest, PicturesThatCannotBeShownAreLeftOutAndNothingElseChanges) {
    launch();
    ASSERT_FALSE(HasFatalFailure());
    struct Row {
        QString room;
        QString ip;
        QString title;
        QString artist;
        QString album;
        QString path; // asked for, unless empty
        std::chrono::milliseconds
            settle; // from the first poll after the ask until the fetch has surely ended
    };
    const Row rows[] = {
        {u"Office"_s, u"127.0.0.4"_s, u"Too Big"_s, u"Oversize"_s, u"Three Megabytes"_s, u"/art/huge.png"_s,
         1s},
        {u"Study"_s, u"127.0.0.5"_s, u"Waiting"_s, u"The Slow Server"_s, u"Eight Seconds"_s,
         u"/art/slow.png"_s, 6s},
        {u"Hall"_s, u"127.0.0.6"_s, u"A Page"_s, u"Mislabelled"_s, u"HTML"_s, u"/art/not-an-image.png"_s, 1s},
        {u"Bedroom"_s, u"127.0.0.7"_s, u"Borrowed Cover"_s, u"Elsewhere"_s, u"Another Host"_s, {}, 1s},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.room.toStdString());
        simulator->clearLog();
        chooseTarget(row.room);
        ASSERT_FALSE(HasFatalFailure());
        waitForTitle(row.title);
        qint64 askedAt = simulator->elapsedMs();
        if (!row.path.isEmpty()) {
            ASSERT_TRUE(waitFor([&] {
                for (const auto& request : simulator->requests()) {
                    if (request.path == row.path && request.speaker == row.ip) {
                        askedAt = request.timeMs;
                        return true;
                    }
                }
                return false;
            })) << "never asked for "
                << row.path.toStdString();
        }
        // The polls go on while the picture is on its way (a slow one takes 5 s).
        std::optional<qint64> polledAt;
        EXPECT_TRUE(waitFor([&] {
            for (const auto& request : simulator->requests()) {
                if (request.action == u"GetTransportInfo"_s && request.timeMs > askedAt) {
                    polledAt = request.timeMs;
                    return true;
                }
            }
            return false;
        })) << "no poll after the picture was asked for";
        EXPECT_LT(polledAt.value_or(askedAt + 5000), askedAt + 5000) << "the poll waited for the picture";
        waitFor([] { return false; }, row.settle);
        EXPECT_EQ(metadata(u"mpris:artUrl"_s), QString());
        EXPECT_EQ(metadata(u"xesam:title"_s), row.title);
        EXPECT_EQ(metadata(u"xesam:artist"_s), row.artist);
        EXPECT_EQ(metadata(u"xesam:album"_s), row.album);
        EXPECT_EQ(playerctl({u"status"_s}), u"Playing"_s);
        // The polls went on while the picture was on its way.
        for (const auto& request : simulator->requests()) {
            EXPECT_FALSE(request.path.startsWith(u"/art/"_s) && request.speaker != row.ip)
                << request.path.toStdString() << " from " << request.speaker.toStdString();
        }
    }
    terminate();
}

} // namespace
} // namespace tessary
