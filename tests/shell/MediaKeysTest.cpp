// The media-keys player driven over a private session bus from a second connection, as a desktop host
// would drive it.
#include "shell/MediaKeys.h"

#include "platform/ManualExecutor.h"
#include "tests/support/DBusSignalRecorder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QtApplicationTest.h"
#include "tests/support/QtPrinters.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

// Lets gtest name a MediaCommand in failure messages. The array is indexed by the enum's integer
// value, so it must list the five names in the enum's declaration order.
void PrintTo(MediaCommand command, std::ostream* out) {
    constexpr const char* names[] = {"play", "pause", "toggle", "next", "previous"};
    *out << names[static_cast<int>(command)];
}

namespace {

using Command = MediaCommand;

// The bus name and object path come from MediaKeys itself, so the host addresses exactly what the
// player registers. The other three are the MPRIS player and root interfaces and the standard
// properties interface.
const QString kService = QString(MediaKeys::serviceName);
const QString kPath = QString(MediaKeys::objectPath);
const QString kPlayer = u"org.mpris.MediaPlayer2.Player"_s;
const QString kRoot = u"org.mpris.MediaPlayer2"_s;
const QString kProperties = u"org.freedesktop.DBus.Properties"_s;

// Nested maps arrive from the bus still marshalled.
QVariantMap asMap(const QVariant& value) {
    // A map inside a reply's variant, such as Metadata in GetAll or the changed properties of a
    // signal, is still a QDBusArgument that toMap cannot read. qdbus_cast unmarshals it; any other
    // variant falls back to toMap.
    if (value.canConvert<QDBusArgument>()) {
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }
    return value.toMap();
}

// What the controller feeds for a target (absent: none) about whose track nothing is known yet.
MediaKeysFeed feedFor(const std::optional<QString>& label, TransportState transport) {
    // Controls are built from empty capabilities, so shuffle stays unsupported until a test sets
    // canShuffle itself.
    MediaKeysFeed feed;
    feed.transport = transport;
    feed.controls = mediaControls(PlaybackCapabilities::none());
    if (label) {
        // Without a label the feed keeps default metadata, as in the targetless update after the
        // restart in the properties test.
        feed.metadata = mediaMetadata(label, NowPlaying::none(), std::nullopt);
    }
    return feed;
}

} // namespace

namespace {

// The player runs on the default session connection, and host is a separate connection to the same
// bus acting as the desktop. The recorder keeps every PropertiesChanged seen on the player's path.
// The commands and settings vectors collect what the player hands to its two callbacks. The clock
// moves only when a test advances it.
class MediaKeysTest : public test::QtApplicationTest {
protected:
    void SetUp() override {
        // The subscription uses an empty service, so it matches that signal from any sender on
        // kPath. It is made before any test enables the player, so the first announcement is not
        // missed.
        ASSERT_TRUE(host.isConnected()) << host.lastError().message().toStdString();
        ASSERT_TRUE(host.connect(QString(), kPath, kProperties, u"PropertiesChanged"_s, &recorder,
                                 SLOT(record(QDBusMessage))));
    }

    void TearDown() override {
        // The connection named host is looked up by name and outlives this fixture, so the
        // subscription is removed before the recorder it calls into is destroyed.
        host.disconnect(QString(), kPath, kProperties, u"PropertiesChanged"_s, &recorder,
                        SLOT(record(QDBusMessage)));
    }

    // A call from the host, answered while this thread keeps serving the player.
    QDBusMessage call(const QString& interface, const QString& member, const QVariantList& arguments = {}) {
        // The call is sent asynchronously and then awaited with waitFor, which keeps this thread's
        // event loop turning so the player on the same thread can answer. On a timeout the EXPECT
        // names the member whose reply never came.
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, member);
        message.setArguments(arguments);
        QDBusPendingCall pending = host.asyncCall(message);
        EXPECT_TRUE(waitFor([&] { return pending.isFinished(); })) << member.toStdString();
        return pending.reply();
    }

    QVariantMap getAll(const QString& interface) {
        // GetAll answers with a single a{sv}: argument 0 is that map, still marshalled. An error
        // reply yields an empty map after the failed expectation.
        const QDBusMessage reply = call(kProperties, u"GetAll"_s, {interface});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return asMap(reply.arguments().value(0));
    }

    // Asks the bus daemon rather than the player, so it also sees the name when the host owns it,
    // as in the taken-name test.
    bool nameIsOwned() { return host.interface()->isServiceRegistered(kService).value(); }

    // The changed properties of the n-th PropertiesChanged, once it has arrived.
    QVariantMap changedAt(qsizetype index) {
        // Waits until at least index + 1 signals are recorded, so changedAt(1) needs two. Every
        // signal must be for the Player interface and invalidate nothing, so all values arrive
        // inline in argument 1. If the signal never comes, the failure is recorded and an empty
        // map returned.
        EXPECT_TRUE(waitFor([&] { return recorder.received.size() > index; })) << "signal " << index;
        if (recorder.received.size() <= index) {
            return {};
        }
        const QVariantList arguments = recorder.received[index].arguments();
        EXPECT_EQ(arguments.value(0).toString(), kPlayer);
        EXPECT_TRUE(arguments.value(2).toStringList().isEmpty());
        return asMap(arguments.value(1));
    }

    // A second named connection, so every call travels through the bus daemon as it would from
    // another process.
    QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"host"_s);
    test::DBusSignalRecorder recorder;
    std::vector<Command> commands;
    std::vector<MediaSetting> settings;
    ManualExecutor clock; // the time at which a host reads the position
    // Declared last, so it is built after the vectors and clock its lambdas and reference use, and
    // destroyed before them.
    MediaKeys keys{[this](Command command) { commands.push_back(command); },
                   [this](const MediaSetting& setting) { settings.push_back(setting); }, clock};
};

// The name exists only between enable and disable. A second instance on its own connection is
// refused while the first holds the name, and it gets the name once the first lets go. The
// PlayPause sent after the release reaches no player, so commands stays empty.
TEST_F(MediaKeysTest, TheNameAndObjectAreThereOnlyWhileEnabled) {
    EXPECT_FALSE(nameIsOwned());
    ASSERT_TRUE(keys.enable());
    EXPECT_TRUE(keys.enable()) << "enabling twice is harmless";
    EXPECT_TRUE(nameIsOwned());
    const QVariantMap root = getAll(kRoot);
    EXPECT_EQ(root.value(u"Identity"_s).toString(), u"Tessary2"_s);
    EXPECT_EQ(root.value(u"DesktopEntry"_s).toString(), u"org.tessary.Tessary2"_s);
    EXPECT_EQ(root.value(u"CanRaise"_s), QVariant(false));
    EXPECT_EQ(root.value(u"SupportedUriSchemes"_s).metaType(), QMetaType::fromType<QStringList>());

    // A second instance cannot take the name away from the first.
    MediaKeys second([](Command) {}, [](const MediaSetting&) {}, clock,
                     QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"second"_s));
    EXPECT_FALSE(second.enable());
    EXPECT_EQ(second.state(), MediaKeysState::disabled);

    keys.disable();
    EXPECT_EQ(keys.state(), MediaKeysState::disabled);
    EXPECT_FALSE(nameIsOwned());
    // With the name released the bus has no owner to deliver to, so the host gets an error reply
    // and keys receives nothing.
    EXPECT_EQ(call(kPlayer, u"PlayPause"_s).type(), QDBusMessage::ErrorMessage);

    ASSERT_TRUE(second.enable()) << "the name is free again";
    const QDBusMessage reply = call(kProperties, u"Get"_s, {kPlayer, u"PlaybackStatus"_s});
    // The second instance, never fed, publishes Stopped.
    EXPECT_EQ(reply.arguments().value(0).value<QDBusVariant>().variant().toString(), u"Stopped"_s);
    EXPECT_TRUE(commands.empty());
}

// Another player (or a stale instance) holding the name: asked once, the player waits and takes the name
// the moment it is free, with what was last published, and logs the refusal once however often it is
// redrawn meanwhile.
TEST_F(MediaKeysTest, ATakenNameIsAskedForOnceAndTakenWhenItBecomesFree) {
    // The host itself owns the name, so the player's request is refused and it is left waiting.
    // Each of the five updates is followed by processEvents, so a retry triggered by update would
    // have run and logged again; exactly one refusal line is expected.
    ASSERT_TRUE(host.registerService(kService));
    LogCapture capture;
    EXPECT_FALSE(keys.enable());
    EXPECT_TRUE(keys.waitingForName());
    for (int redraw = 0; redraw < 5; ++redraw) {
        keys.update(feedFor(u"Office"_s, TransportState::playing));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(keys.state(), MediaKeysState::disabled);
    const auto lines = capture.lines();
    const auto refusals = std::count_if(lines.begin(), lines.end(), [](const LogLine& line) {
        return line.message.contains(u"cannot own"_s);
    });
    EXPECT_EQ(refusals, 1);

    // The handover comes as a bus notification, hence the wait. Unlike a feed given before enable,
    // which the properties test shows is dropped, the feed given while waiting is what appears
    // once the name is taken: Playing, titled Office.
    ASSERT_TRUE(host.unregisterService(kService));
    ASSERT_TRUE(waitFor([&] { return keys.state() == MediaKeysState::enabled; }));
    EXPECT_FALSE(keys.waitingForName());
    EXPECT_TRUE(nameIsOwned());
    const QVariantMap player = getAll(kPlayer);
    EXPECT_EQ(player.value(u"PlaybackStatus"_s).toString(), u"Playing"_s);
    EXPECT_EQ(asMap(player.value(u"Metadata"_s)).value(u"xesam:title"_s).toString(), u"Office"_s);
}

// Switched off while waiting, it stops waiting: the freed name stays free.
TEST_F(MediaKeysTest, DisablingStopsWaitingForTheName) {
    // disable must cancel the pending request. The 300 ms wait is expected to time out, proving
    // the freed name is not taken.
    ASSERT_TRUE(host.registerService(kService));
    EXPECT_FALSE(keys.enable());
    keys.disable();
    EXPECT_FALSE(keys.waitingForName());
    ASSERT_TRUE(host.unregisterService(kService));
    EXPECT_FALSE(
        waitFor([&] { return keys.state() == MediaKeysState::enabled; }, std::chrono::milliseconds(300)));
    EXPECT_FALSE(nameIsOwned());
}

// Every method answers with a plain reply, but only six of the eleven hand on a command; Stop
// becomes pause. Seek, SetPosition, OpenUri, Raise and Quit answer without handing anything on.
TEST_F(MediaKeysTest, EachMethodAnswersAtOnceAndHandsOnItsCommand) {
    ASSERT_TRUE(keys.enable());
    struct Row {
        QString interface;
        QString member;
        QVariantList arguments;
    };
    const Row rows[] = {
        {kPlayer, u"Play"_s, {}},
        {kPlayer, u"Pause"_s, {}},
        {kPlayer, u"PlayPause"_s, {}},
        {kPlayer, u"Stop"_s, {}},
        {kPlayer, u"Next"_s, {}},
        {kPlayer, u"Previous"_s, {}},
        {kPlayer, u"Seek"_s, {qint64(5'000'000)}},
        {kPlayer, u"SetPosition"_s, {QVariant::fromValue(QDBusObjectPath(u"/x"_s)), qint64(0)}},
        {kPlayer, u"OpenUri"_s, {u"file:///song.mp3"_s}},
        {kRoot, u"Raise"_s, {}},
        {kRoot, u"Quit"_s, {}},
    };
    for (const auto& row : rows) {
        const QDBusMessage reply = call(row.interface, row.member, row.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << row.member.toStdString() << ": " << reply.errorMessage().toStdString();
    }
    // An unknown method gets an error reply, and a Set of LoopStatus is refused as read-only.
    EXPECT_EQ(call(kPlayer, u"Rewind"_s).type(), QDBusMessage::ErrorMessage);
    const QDBusMessage set = call(kProperties, u"Set"_s,
                                  {kPlayer, u"LoopStatus"_s, QVariant::fromValue(QDBusVariant(u"Track"_s))});
    EXPECT_EQ(set.errorName(), u"org.freedesktop.DBus.Error.PropertyReadOnly"_s);

    // Commands land after their replies, hence the wait. The extra processEvents lets any stray
    // seventh command arrive before the exact comparison.
    ASSERT_TRUE(waitFor([&] { return commands.size() >= 6; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(commands, (std::vector{Command::play, Command::pause, Command::toggle, Command::pause,
                                     Command::next, Command::previous}));
}

// All three calls are sent before any reply is read. Each must still become its own toggle, with
// none merged as a repeat.
TEST_F(MediaKeysTest, PlayPausePressedThreeTimesQuicklyGivesThreeCommands) {
    ASSERT_TRUE(keys.enable());
    std::vector<QDBusPendingCall> presses;
    for (int i = 0; i < 3; ++i) {
        presses.push_back(
            host.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kPlayer, u"PlayPause"_s)));
    }
    ASSERT_TRUE(waitFor([&] { return commands.size() == 3; }));
    for (auto& press : presses) {
        EXPECT_TRUE(waitFor([&] { return press.isFinished(); }));
        EXPECT_FALSE(press.isError()) << press.error().message().toStdString();
    }
    // Gives a fourth command a chance to land, so the exact comparison would catch it.
    QCoreApplication::processEvents();
    EXPECT_EQ(commands, std::vector<Command>(3, Command::toggle));
}

TEST_F(MediaKeysTest, PropertiesFollowTheTargetAndEveryChangeIsAnnouncedOnce) {
    // This feed arrives while disabled and is not kept: after enable, GetAll still reads Stopped.
    keys.update(feedFor(u"Kitchen"_s, TransportState::playing));
    ASSERT_TRUE(keys.enable());
    EXPECT_EQ(getAll(kPlayer).value(u"PlaybackStatus"_s).toString(), u"Stopped"_s)
        << "nothing is published while disabled";

    // The same feed after enable becomes the first signal, carrying both the status and the
    // metadata. The track id must arrive as an object path.
    keys.update(feedFor(u"Kitchen"_s, TransportState::playing));
    const QVariantMap playing = changedAt(0);
    EXPECT_EQ(playing.value(u"PlaybackStatus"_s).toString(), u"Playing"_s);
    const QVariantMap metadata = asMap(playing.value(u"Metadata"_s));
    EXPECT_EQ(metadata.value(u"xesam:title"_s).toString(), u"Kitchen"_s);
    EXPECT_EQ(metadata.value(u"mpris:trackid"_s).metaType(), QMetaType::fromType<QDBusObjectPath>());

    const QVariantMap player = getAll(kPlayer);
    EXPECT_EQ(player.value(u"PlaybackStatus"_s).toString(), u"Playing"_s);
    EXPECT_EQ(asMap(player.value(u"Metadata"_s)), metadata);
    EXPECT_EQ(player.value(u"CanControl"_s), QVariant(true));
    EXPECT_EQ(player.value(u"CanGoNext"_s), QVariant(true));

    // The same state again says nothing: the next signal is the pause.
    keys.update(feedFor(u"Kitchen"_s, TransportState::playing));
    // The repeated identical feed sends no signal, so signal 1 is the pause and carries only
    // PlaybackStatus.
    keys.update(feedFor(u"Kitchen"_s, TransportState::paused));
    EXPECT_EQ(changedAt(1), (QVariantMap{{u"PlaybackStatus"_s, u"Paused"_s}}));

    // Only the title changes, so the signal lists Metadata alone.
    keys.update(feedFor(u"Living Room"_s, TransportState::paused));
    const QVariantMap renamed = changedAt(2);
    EXPECT_EQ(renamed.keys(), QStringList{u"Metadata"_s});
    EXPECT_EQ(asMap(renamed.value(u"Metadata"_s)).value(u"xesam:title"_s).toString(), u"Living Room"_s);

    // Disabling while paused leaves the player stopped, with nothing playing, before it goes away.
    keys.disable();
    // disable first announces Stopped with empty metadata, then releases the name. Re-enabling
    // starts again from Stopped.
    const QVariantMap disabled = changedAt(3);
    EXPECT_EQ(disabled.value(u"PlaybackStatus"_s).toString(), u"Stopped"_s);
    EXPECT_TRUE(asMap(disabled.value(u"Metadata"_s)).isEmpty());
    ASSERT_TRUE(keys.enable());
    EXPECT_EQ(getAll(kPlayer).value(u"PlaybackStatus"_s).toString(), u"Stopped"_s);

    // Two updates give only one more signal, which carries the Kitchen title. The total of five
    // rules out a separate signal for the targetless feed.
    keys.update(feedFor(std::nullopt, TransportState::playing));
    keys.update(feedFor(u"Kitchen"_s, TransportState::stopped));
    EXPECT_EQ(asMap(changedAt(4).value(u"Metadata"_s)).value(u"xesam:title"_s).toString(), u"Kitchen"_s);
    EXPECT_EQ(recorder.received.size(), 5);
}

// A volume slider and a shuffle switch write through the controller: the value goes to it in a later turn
// and nothing changes on the bus until the controller publishes. A NaN volume and shuffle where nothing can
// shuffle are refused on the spot; the loop status is only shown.
TEST_F(MediaKeysTest, VolumeAndShuffleWritesGoToTheControllerAndWhatCannotBeIsRefused) {
    ASSERT_TRUE(keys.enable());
    MediaKeysFeed feed = feedFor(u"Kitchen"_s, TransportState::playing);
    // The feed's volume is on a 0 to 100 scale and is published as a fraction: 20 reads as 0.2.
    feed.volume = 20;
    keys.update(feed);
    const auto set = [&](const QString& property, const QVariant& value) {
        return call(kProperties, u"Set"_s, {kPlayer, property, QVariant::fromValue(QDBusVariant(value))});
    };
    struct Row {
        const char* name;
        QString property;
        QVariant value;
        std::optional<MediaSetting> handed; // absent: refused
        QString error;
    };
    // Volume is written as a fraction and handed on as a percentage, rounded and clamped: 0.555
    // gives 55.5, which rounds to 56, while 1.7 gives 100 and -0.2 gives 0. An empty error means a
    // plain reply.
    const std::vector<Row> rows = {
        {"a level", u"Volume"_s, 0.4, MediaSetting::volume(40), {}},
        {"rounded to the nearest step", u"Volume"_s, 0.555, MediaSetting::volume(56), {}},
        {"too loud is the loudest", u"Volume"_s, 1.7, MediaSetting::volume(100), {}},
        {"below silence is silence", u"Volume"_s, -0.2, MediaSetting::volume(0), {}},
        {"NaN names no volume", u"Volume"_s, std::numeric_limits<double>::quiet_NaN(), std::nullopt,
         u"org.freedesktop.DBus.Error.InvalidArgs"_s},
        {"shuffle where what plays has none", u"Shuffle"_s, true, std::nullopt,
         u"org.freedesktop.DBus.Error.NotSupported"_s},
        {"the loop status is the Sonos app's", u"LoopStatus"_s, u"Track"_s, std::nullopt,
         u"org.freedesktop.DBus.Error.PropertyReadOnly"_s},
    };
    for (const auto& row : rows) {
        // Cleared for each row, so each row sees only the setting its own write produced.
        settings.clear();
        const QDBusMessage reply = set(row.property, row.value);
        EXPECT_EQ(reply.errorName(), row.error) << row.name;
        // The setting is handed on in a later turn, so one processEvents is needed before
        // comparing.
        QCoreApplication::processEvents();
        EXPECT_EQ(settings, row.handed ? std::vector{*row.handed} : std::vector<MediaSetting>{}) << row.name;
    }
    // The accepted writes changed nothing published: Volume still reads the fed 20 as 0.2.
    EXPECT_EQ(getAll(kPlayer).value(u"Volume"_s), QVariant(0.2)) << "the controller publishes the new level";

    // Once the feed allows shuffle, both writes are accepted and handed on in order. None of them
    // goes through the command callback.
    feed.controls.canShuffle = true;
    keys.update(feed);
    settings.clear();
    EXPECT_EQ(set(u"Shuffle"_s, true).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(set(u"Shuffle"_s, false).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitFor([&] { return settings.size() == 2; }));
    EXPECT_EQ(settings,
              (std::vector{MediaSetting::shuffle(Shuffle::on), MediaSetting::shuffle(Shuffle::off)}));
    EXPECT_TRUE(commands.empty());
}

// Hosts read the position when they want it: it moves on while the target plays, without a signal, from
// where each poll read it; the volume polled is announced.
TEST_F(MediaKeysTest, ThePositionIsReadWhenAskedWithoutASignalAndThePolledVolumeIsAnnounced) {
    ASSERT_TRUE(keys.enable());
    MediaKeysFeed feed = feedFor(u"Kitchen"_s, TransportState::playing);
    // Position is published in microseconds, and 61 s is read at the current virtual instant.
    feed.position = std::chrono::seconds(61);
    feed.positionReadAt = clock.now();
    keys.update(feed);
    // Waits for the first announcement, so the later indexes count from it.
    ASSERT_FALSE(changedAt(0).isEmpty());
    const auto position = [&] {
        const QDBusMessage reply = call(kProperties, u"Get"_s, {kPlayer, u"Position"_s});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    };
    EXPECT_EQ(position(), QVariant(qint64(61'000'000)));
    // While playing, the position moves on from where the feed read it: 61 s plus 2.5 s gives
    // 63,500,000 µs. Get and GetAll both compute it, and no signal is sent.
    clock.advance(std::chrono::milliseconds(2500));
    EXPECT_EQ(position(), QVariant(qint64(63'500'000)));
    EXPECT_EQ(getAll(kPlayer).value(u"Position"_s), QVariant(qint64(63'500'000)));

    // The next poll read 66 s; paused, it stays there.
    feed.position = std::chrono::seconds(66);
    feed.positionReadAt = clock.now();
    feed.transport = TransportState::paused;
    keys.update(feed);
    // Paused, three virtual seconds change nothing: the position stays at the 66 s read.
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(position(), QVariant(qint64(66'000'000)));
    EXPECT_EQ(changedAt(1), (QVariantMap{{u"PlaybackStatus"_s, u"Paused"_s}}));
    feed.volume = 45;
    keys.update(feed);
    // Signal 2 holds only the new volume, 45 read as 0.45. A count of three signals shows the
    // position changes sent none.
    EXPECT_EQ(changedAt(2), (QVariantMap{{u"Volume"_s, 0.45}})) << "the position alone said nothing";
    EXPECT_EQ(recorder.received.size(), 3);

    keys.disable();
    EXPECT_TRUE(keys.enable());
    // After disable and enable the player starts empty, so the position is 0 even though the feed
    // had said 66 s.
    EXPECT_EQ(position(), QVariant(qint64(0))) << "nothing plays after a restart of the player";
}

// What a desktop's media-key daemon does, done by the command-line MPRIS client.
TEST_F(MediaKeysTest, PlayerctlFindsThePlayerAndDrivesIt) {
    // Looks up the MPRIS command-line client on the PATH. The test fails rather than skips when it
    // is absent.
    const QString playerctl = QStandardPaths::findExecutable(u"playerctl"_s);
    ASSERT_FALSE(playerctl.isEmpty()) << "playerctl is missing; scripts/install-deps installs it";
    ASSERT_TRUE(keys.enable());
    keys.update(feedFor(u"Kitchen + 1"_s, TransportState::paused));

    const auto run = [&](const QStringList& arguments) {
        QProcess process;
        // -p selects the player by its bus name, so the client finds this instance rather than
        // another on the bus.
        process.start(playerctl, QStringList{u"-p"_s, u"tessary"_s} + arguments);
        EXPECT_TRUE(waitFor([&] { return process.state() == QProcess::NotRunning; }));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    // The title passes through unchanged, + included, and the status is read as Paused.
    EXPECT_EQ(run({u"metadata"_s, u"title"_s}), u"Kitchen + 1"_s);
    EXPECT_EQ(run({u"status"_s}), u"Paused"_s);
    run({u"play-pause"_s});
    // The toggle is handed on after the client has exited, hence the wait for the command.
    ASSERT_TRUE(waitFor([&] { return !commands.empty(); }));
    EXPECT_EQ(commands, std::vector{Command::toggle});
}

} // namespace
} // namespace tessary
